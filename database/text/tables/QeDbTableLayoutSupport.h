#pragma once
// What the layout, the block generation and the hit tests share: merged
// spans, summed sizes, and the measuring of a cell of several contents.

#include <vector>

#include "database/text/tables/QeDbTable.h"

namespace qetablelayout {

// A cell's merged span; a covered cell (inside a merge, not its top-left)
// spans nothing.
struct CellSpan {
  bool covered = false;
  int rows = 1;
  int columns = 1;
};
CellSpan spanOf(const QeDbTableContentImpl* c, int row, int column);

// A range's corners widened to the merges they fall in: the top-left to
// its merge's top-left, the bottom-right to its merge's bottom-right.
void widenToMerges(const QeDbLinkedTableDataImpl* c, int& minRow, int& minColumn, int& maxRow, int& maxColumn);

// Sums over rows (columns) from `first`, within the table.
double rowsHeight(const QeDbTableContentImpl* c, int first, int count);
double columnsWidth(const QeDbTableContentImpl* c, int first, int count);

// 0, 1, 2, 3 for 0, 90, 180, 270 degrees.
int rotationCode(double angle);

// Content k, null past the cell's contents; eQeInvalidInput for a place outside.
const QeCellContent* contentAt(const QeDbTableContentImpl* c, int row, int column, int k);
int numContents(const QeDbTableContentImpl* c, int row, int column);
// What content k shows: its value in the format that applies to it.
QeString shownText(const QeDbTable& table, int row, int column, int k);
// 0 no content, 1 text, 2 block, 3 several contents.
int layoutCellType(const QeDbTableContentImpl* c, int row, int column);

// A cell of several contents measured: each content alone, the room left
// to auto-scaled blocks and how the flow arranges them.
struct ContentMeasure {
  std::vector<QeDbTableCellLayout> items;
  int layoutKind = 1;
  double spacing = 0.0;
  int texts = 0;
  int autoScaled = 0;
  double sumHeight = 0.0;
  double sumWidth = 0.0;
  double roomWidth = 0.0;
  double roomHeight = 0.0;
  bool wraps = false;
};
void measureContents(const QeDbTableImpl& t, const QeDbTable& table, int row, int column, double width, double height,
                     ContentMeasure& m);

}  // namespace qetablelayout
