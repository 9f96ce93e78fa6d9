// What a cell shows: each property comes from the first record that
// overrides it among the cell's content, the cell, its row and the table
// format, then from the table style's cell style named by the cell (or its
// row), then from fixed defaults.

#include <cmath>

#include "database/core/QeDbObjectModel.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "database/text/tables/QeTableFormatResolver.h"
#include "kernel/QeError.h"

namespace {

// A conversion holds the style open for all its questions.
QeTableFormatResolver Resolver(const QeDbTableImpl* table, int row, int column) {
  // The held style is passed as it stands, null when the table holds none.
  return QeTableFormatResolver(table->contentImpl(), row, column, table->heldStyle.get());
}

}  // namespace

// Checks that the table is open for reading before touching its data, then hands the resolver the
// override flag, the way to read the property from a cell style, and the value to use when no
// source gives one: here 1. The getters for height, colours and grid lines work alike.
int QeDbTable::alignmentOfCell(int row, int column) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolve<int>(QeCellOverride::kAlignment, [](const QeCellStyle& s) { return s.content.alignment; }, 1);
}

double QeDbTable::textHeightOfCell(int row, int column) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolve<double>(QeCellOverride::kTextHeight, [](const QeCellStyle& s) { return s.content.textHeight; }, 0.18);
}

QeCmColor QeDbTable::contentColorOfCell(int row, int column) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolve<QeCmColor>(QeCellOverride::kContentColor, [](const QeCellStyle& s) { return s.content.contentColor; },
                          QeCmColor(QeCm::kByBlock));
}

QeDbObjectId QeDbTable::textStyleOfCell(int row, int column) const {
  checkOpenForRead();
  const QeTableFormatResolver r = Resolver(tableImpl(), row, column);
  // With no format for the cell's first content, the answer is a null id at once, without asking
  // the cell style. Callers therefore have to expect a null id.
  if (!r.formatAt(row, column, 0)) return QeDbObjectId();
  return r.resolve<QeDbObjectId>(
      QeCellOverride::kTextStyle, [](const QeCellStyle& s) { return s.content.textStyleId; }, QeDbObjectId(), false,
      false);
}

QeCmColor QeDbTable::backgroundColorOfCell(int row, int column) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolve<QeCmColor>(QeCellOverride::kBackgroundColor, [](const QeCellStyle& s) { return s.backgroundColor; },
                          QeCmColor(QeCm::kNone), true);
}

double QeDbTable::cellMargin(int row, int column, int marginType) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column).margin(marginType);
}

// The line type picks the grid line within the cell's format, and the getter then reads one field
// of it. The three grid getters differ just in the override flag, the field and the default.
QeCmColor QeDbTable::gridColorOfCellEdge(int row, int column, int lineType) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolveGrid<QeCmColor>(lineType, QeGridOverride::kColor, [](const QeGridFormat& g) { return g.color; },
                              QeCmColor(QeCm::kByBlock));
}

int QeDbTable::gridLineWeight(int row, int column, int lineType) const {
  checkOpenForRead();
  // The default of -2 is the lineweight that legacyCellGridLineWeight also gives where there is no
  // cell.
  return Resolver(tableImpl(), row, column)
      .resolveGrid<int>(lineType, QeGridOverride::kLineWeight, [](const QeGridFormat& g) { return g.lineWeight; }, -2);
}

int QeDbTable::gridVisibility(int row, int column, int lineType) const {
  checkOpenForRead();
  // A line nothing decides on is visible, since 0 stands for visible as in the legacy getters.
  return Resolver(tableImpl(), row, column)
      .resolveGrid<int>(lineType, QeGridOverride::kVisibility, [](const QeGridFormat& g) { return g.visibility; }, 0);
}
