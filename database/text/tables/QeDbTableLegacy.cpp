// The legacy form of a table read as it shows: each property is the
// table's override when it holds one, else what the table style gives for
// the row type. Reading never makes a style: a table whose style does not
// open answers with a new style's values, and the audit repairs the id.

#include <algorithm>
#include <cmath>

#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbXrecord.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeCodePage.h"
#include "kernel/QeError.h"

namespace {

// 0 title, 1 header, 2 data; -1 for any other row type.
int rowSlot(int rowType) {
  switch (rowType) {
    case QeRowType::kRowTypeTitle: return 0;
    case QeRowType::kRowTypeHeader: return 1;
    case QeRowType::kRowTypeData: return 2;
    default: return -1;
  }
}

// Slot 0..5 of a grid line type; 0 for any other value.
int gridSlot(int lineType) {
  // The six types are single bits, so 1, 2, 4, 8, 16 and 32 give slots 0 to 5; 16, for one, gives
  // 4. A mask of two bits matches none of them and ends as slot 0.
  for (int i = 0; i < 6; ++i)
    if (lineType == 1 << i) return i;
  return 0;
}

// Top 0, right 1, bottom 2, left 3; -1 for another value.
int edgeSlot(int edge) {
  switch (edge) {
    case QeTableEdge::kTop: return 0;
    case QeTableEdge::kRight: return 1;
    case QeTableEdge::kBottom: return 2;
    case QeTableEdge::kLeft: return 3;
    default: return -1;
  }
}

// Any value besides top, bottom and right ends as right, so a caller that may hold something else
// has to test it with edgeSlot first, as cellEdgeProperty does.
int oppositeEdge(int edge) {
  switch (edge) {
    case QeTableEdge::kTop: return QeTableEdge::kBottom;
    case QeTableEdge::kBottom: return QeTableEdge::kTop;
    case QeTableEdge::kRight: return QeTableEdge::kLeft;
    default: return QeTableEdge::kRight;
  }
}

// A row type the style has no cell style for falls back to the style's table-wide cell style. The
// result points into the style, so it must not outlive it.
const QeCellStyle& rowStyleOf(const QeDbTableStyleImpl& style, int rowType) {
  const int index = style.rowTypeIndex(rowType);
  if (index < 0 || index >= static_cast<int>(style.cellStyles.size())) return style.tableCellStyle;
  return style.cellStyles[static_cast<std::size_t>(index)];
}

// A value that cannot be read as a boolean counts as false instead of failing the whole read.
bool variantBool(const QeTableVariant& v) {
  try {
    return v.getBool();
  } catch (const QeError&) {
    return false;
  }
}

// False leaves the output as it was and tells the caller to go on to the next source, so an
// override of an unsuitable type acts as if it were absent.
template <class T>
bool variantNumber(const QeTableVariant& v, T& out) {
  switch (v.varType()) {
    case QeVariant::kInt8: out = static_cast<T>(v.getInt8()); return true;
    case QeVariant::kInt16: out = static_cast<T>(v.getInt16()); return true;
    case QeVariant::kInt32: out = static_cast<T>(v.getInt32()); return true;
    case QeVariant::kDouble: out = static_cast<T>(v.getDouble()); return true;
    case QeVariant::kBool: out = static_cast<T>(v.getBool() ? 1 : 0); return true;
    default: return false;
  }
}

bool variantColor(const QeTableVariant& v, QeCmColor& out) {
  if (v.varType() != QeTableVariant::kColor) return false;
  out = v.getColor();
  return true;
}

// Property kinds of an edge: colour 136, lineweight 140, visibility 144.
enum EdgeKind { kEdgeColor = 136, kEdgeWeight = 140, kEdgeVisibility = 144 };

}  // namespace

double qedbTableTextChecksum(const QeString& text, int codePage) {
  // The sum runs over the text converted to the code page, so saving and restoring must use the
  // same page for the checksums to agree.
  return text.isEmpty() ? 0.0 : WeightedCharSum(QeAnsiString(text, codePage));
}

QeString QeDbTableCell::valueText() const { return value.toString(); }

void QeDbTableCell::restoreFromChecksum(double checksum, std::int32_t overrides, std::int32_t extended,
                                        const QeDbXrecord* valueData, int codePage, QeDbDatabase* db) {
  // The value and the extended flags come back only while the cell's text still gives the saved
  // sum, within 1e-10. The override flags below are judged separately by their own bits.
  if (std::fabs(qedbTableTextChecksum(valueText(), codePage) - checksum) <= 1e-10) {
    // The value is rebuilt aside, so a chain that cannot be read leaves the present value in
    // place; the extended flags are taken even then.
    QeValue restored;
    QeResBufPtr chain = valueData ? valueData->rbChain() : QeResBufPtr();
    if (chain && restored.fromResBuf(chain.get(), db)) value = restored;
    extendedFlags = extended;
  }
  // The mask covers bits 0 to 17. Edge properties 136 to 147 use bits 6 to 17 of these (id minus
  // 130, see storeEdge). When the low bits agree, the saved flags are taken whole, which brings
  // back the higher bits as well.
  if ((overrides & 0x3FFFF) == (overrideFlags & 0x3FFFF)) overrideFlags = overrides;
}

// Answers from the held style first, then from the style the id opens, then from one default-built
// style shared by all tables, so callers get a usable reference on every path.
const QeDbTableStyleImpl& QeDbTableImpl::legacyStyle() const {
  settleLegacy();
  if (heldStyle) return *heldStyle->styleImpl();
  static const QeDbTableStyleImpl fresh;
  QeDbObjectPtr opened;
  if (!tableStyleId.isNull() && tableStyleId.openObject(opened, QeDb::kForRead) == 0) {
    // The style stays resident after it closes; conversions hold it open
    // once for all their questions (heldStyle).
    if (QeDbTableStyle* style = QeDbTableStyle::cast(opened.get()).get()) return *style->styleImpl();
  }
  return fresh;
}

bool QeDbTableImpl::legacyIsTitleSuppressed() const {
  QeTableVariant v;
  if (getProperty(1, v)) return variantBool(v);
  return legacyStyle().titleSuppressed;
}

bool QeDbTableImpl::legacyIsHeaderSuppressed() const {
  QeTableVariant v;
  const bool style = legacyStyle().headerSuppressed;
  // The mere presence of property 2 means the opposite of the style, and its value is not looked
  // at. With a style that suppresses the header, a stored property 2 therefore shows it.
  // setLegacyHeaderSuppressed stores by the same rule.
  return getProperty(2, v) ? !style : style;
}

int QeDbTableImpl::legacyFlowDirection() const {
  QeTableVariant v;
  int value = 0;
  // Both tests must pass: a stored property that holds no number falls through to the style, as in
  // the margins below.
  if (getProperty(3, v) && variantNumber(v, value)) return value;
  return legacyStyle().flowDirection;
}

double QeDbTableImpl::legacyHorzCellMargin() const {
  QeTableVariant v;
  double value = 0.0;
  if (getProperty(4, v) && variantNumber(v, value)) return value;
  return legacyStyle().horzCellMargin;
}

double QeDbTableImpl::legacyVertCellMargin() const {
  QeTableVariant v;
  double value = 0.0;
  if (getProperty(5, v) && variantNumber(v, value)) return value;
  return legacyStyle().vertCellMargin;
}

QeCmColor QeDbTableImpl::legacyContentColor(int rowType) const {
  QeTableVariant v;
  QeCmColor c;
  const int slot = rowSlot(rowType);
  // The ids run title 6, header 7, data 8. The slot is tested first because -1 would give id 5,
  // which is the vertical cell margin.
  if (slot >= 0 && getProperty(6 + slot, v) && variantColor(v, c)) return c;
  return rowStyleOf(legacyStyle(), rowType).content.contentColor;
}

bool QeDbTableImpl::legacyIsBackgroundColorNone(int rowType) const {
  QeTableVariant v;
  const int slot = rowSlot(rowType);
  if (slot >= 0 && getProperty(9 + slot, v)) return variantBool(v);
  // The style keeps whether the background is filled while the property keeps whether there is
  // none, hence the negation on the style's side only.
  return !rowStyleOf(legacyStyle(), rowType).backgroundFill;
}

QeCmColor QeDbTableImpl::legacyBackgroundColor(int rowType) const {
  QeTableVariant v;
  QeCmColor c;
  const int slot = rowSlot(rowType);
  if (slot >= 0 && getProperty(12 + slot, v) && variantColor(v, c)) return c;
  return rowStyleOf(legacyStyle(), rowType).backgroundColor;
}

int QeDbTableImpl::legacyAlignment(int rowType) const {
  QeTableVariant v;
  int value = 0;
  const int slot = rowSlot(rowType);
  if (slot >= 0 && getProperty(15 + slot, v) && variantNumber(v, value)) return value;
  return rowStyleOf(legacyStyle(), rowType).content.alignment;
}

double QeDbTableImpl::legacyTextHeight(int rowType) const {
  QeTableVariant v;
  double value = 0.0;
  const int slot = rowSlot(rowType);
  if (slot >= 0 && getProperty(21 + slot, v) && variantNumber(v, value)) return value;
  return rowStyleOf(legacyStyle(), rowType).content.textHeight;
}

QeCmColor QeDbTableImpl::legacyGridColor(int lineType, int rowType) const {
  QeTableVariant v;
  QeCmColor c;
  const int slot = rowSlot(rowType);
  // Each row type owns six consecutive ids, one for each grid line. A header row (slot 1) and line
  // type 16 (slot 4) give 40 + 6 + 4 = 50. Lineweights follow the same pattern from 70 and
  // visibilities from 100.
  if (slot >= 0 && getProperty(40 + 6 * slot + gridSlot(lineType), v) && variantColor(v, c)) return c;
  return rowStyleOf(legacyStyle(), rowType).grids[gridSlot(lineType)].color;
}

int QeDbTableImpl::legacyGridLineWeight(int lineType, int rowType) const {
  QeTableVariant v;
  int value = 0;
  const int slot = rowSlot(rowType);
  if (slot >= 0 && getProperty(70 + 6 * slot + gridSlot(lineType), v) && variantNumber(v, value)) return value;
  return rowStyleOf(legacyStyle(), rowType).grids[gridSlot(lineType)].lineWeight;
}

int QeDbTableImpl::legacyGridVisibility(int lineType, int rowType) const {
  QeTableVariant v;
  const int slot = rowSlot(rowType);
  // The property holds true for a visible line, while the result and the style count 0 as visible
  // and 1 as hidden, so the boolean is turned round here.
  if (slot >= 0 && getProperty(100 + 6 * slot + gridSlot(lineType), v)) return variantBool(v) ? 0 : 1;
  return rowStyleOf(legacyStyle(), rowType).grids[gridSlot(lineType)].visibility;
}

// The cell's own property wins; otherwise the answer is the row type's, which itself looks at the
// table's override before the style. The other cell getters take the same path with their own ids.
int QeDbTableImpl::legacyCellAlignment(int row, int column) const {
  QeTableVariant v;
  int value = 0;
  if (const QeDbTableCell* cell = legacyCell(row, column))
    if (cell->getProperty(130, v) && variantNumber(v, value)) return value;
  return legacyAlignment(legacyRowType(row));
}

bool QeDbTableImpl::legacyCellIsBackgroundColorNone(int row, int column) const {
  QeTableVariant v;
  if (const QeDbTableCell* cell = legacyCell(row, column))
    if (cell->getProperty(131, v)) return variantBool(v);
  return legacyIsBackgroundColorNone(legacyRowType(row));
}

QeCmColor QeDbTableImpl::legacyCellBackgroundColor(int row, int column) const {
  QeTableVariant v;
  QeCmColor c;
  if (const QeDbTableCell* cell = legacyCell(row, column))
    if (cell->getProperty(132, v) && variantColor(v, c)) return c;
  return legacyBackgroundColor(legacyRowType(row));
}

QeCmColor QeDbTableImpl::legacyCellContentColor(int row, int column) const {
  QeTableVariant v;
  QeCmColor c;
  if (const QeDbTableCell* cell = legacyCell(row, column))
    if (cell->getProperty(133, v) && variantColor(v, c)) return c;
  return legacyContentColor(legacyRowType(row));
}

double QeDbTableImpl::legacyCellTextHeight(int row, int column) const {
  QeTableVariant v;
  double value = 0.0;
  // Property 135 counts only on a text cell; a cell of another type answers with the row type's
  // height even when it holds the property.
  if (const QeDbTableCell* cell = legacyCell(row, column))
    if (cell->cellType == kTableTextCell && cell->getProperty(135, v) && variantNumber(v, value)) return value;
  return legacyTextHeight(legacyRowType(row));
}

// The neighbour is the next cell by index, whatever merges there are. Null means there is no cell
// on that side, so callers test for it before reading or writing the shared edge.
const QeDbTableCell* QeDbTableImpl::legacyNeighbourCell(int row, int column, int edge) const {
  switch (edge) {
    case QeTableEdge::kTop: return row > 0 ? legacyCell(row - 1, column) : nullptr;
    case QeTableEdge::kRight: return legacyCell(row, column + 1);
    case QeTableEdge::kBottom: return legacyCell(row + 1, column);
    case QeTableEdge::kLeft: return column > 0 ? legacyCell(row, column - 1) : nullptr;
    default: return nullptr;
  }
}

// Names the table-level grid line an edge falls on: 1 top, 2 inner horizontal, 4 bottom, 8 left,
// 16 inner vertical, 32 right. It also sets rowType to the row type whose lines apply, which for a
// merged cell's bottom edge can differ from the given row's.
int QeDbTableImpl::legacyEdgeGridLineType(int row, int column, int edge, int& rowType) const {
  settleLegacy();
  rowType = legacyRowType(row);
  const QeDbTableCell* cell = legacyCell(row, column);
  // These stay 0 for an unmerged cell. That is harmless in the tests below, since 0 equals the
  // last index only in a table of one row or column, where the cell itself is already last.
  int lastRow = 0, lastColumn = 0;
  if (cell && (cell->mergedWidth > 1 || cell->mergedHeight > 1)) {
    lastRow = row + cell->mergedHeight - 1;
    lastColumn = column + cell->mergedWidth - 1;
  }
  const bool labelRow = rowType == QeRowType::kRowTypeTitle || rowType == QeRowType::kRowTypeHeader;
  switch (edge) {
    case QeTableEdge::kTop: {
      // The index of the first data row: 2 with both title and header shown, 1 with one of them
      // suppressed, 0 with neither shown. Its top edge counts as a top line, like that of every
      // title or header row.
      const int firstData = (legacyIsTitleSuppressed() ? 0 : 1) + (legacyIsHeaderSuppressed() ? 0 : 1);
      return labelRow || row == firstData ? 1 : 2;
    }
    case QeTableEdge::kRight: {
      const int last = static_cast<int>(numColumns) - 1;
      // A merged cell reaches the border by its last column: in a table of 5 columns, a cell at
      // column 1 with width 4 ends at 4 and gets the outer line.
      return column == last || lastColumn == last ? 32 : 16;
    }
    case QeTableEdge::kBottom: {
      // The bottom edge of a merge lies under its last row, so that row's type decides the line
      // and goes back to the caller.
      if (cell && (cell->mergedWidth > 1 || cell->mergedHeight > 1)) rowType = legacyRowType(lastRow);
      const bool label = rowType == QeRowType::kRowTypeTitle || rowType == QeRowType::kRowTypeHeader;
      const int last = static_cast<int>(numRows) - 1;
      return label || row == last || lastRow == last ? 4 : 2;
    }
    case QeTableEdge::kLeft: return column == 0 ? 8 : 16;
    default: return 1;
  }
}

namespace {

// An edge property of a cell: its own, else the neighbour's facing one
// when the edge is shared, else what the row type's grid line gives.
template <class T, class FromVariant, class TableLevel>
T cellEdgeProperty(const QeDbTableImpl& t, int row, int column, int edge, EdgeKind kind, T outside,
                   FromVariant fromVariant, TableLevel tableLevel) {
  const QeDbTableCell* cell = t.legacyCell(row, column);
  const int slot = edgeSlot(edge);
  // Besides a missing cell, this catches an edge value that is not exactly one of the four, such
  // as a mask of two.
  if (!cell || slot < 0) return outside;
  QeTableVariant v;
  T value{};
  // The id is the kind plus the edge's slot: the colour of a left edge is 136 + 3 = 139. The same
  // line seen from the left neighbour is its right edge, 136 + 1 = 137.
  if (cell->getProperty(kind + slot, v) && fromVariant(v, value)) return value;
  // One line parts two cells: files mark the edges the neighbour holds only
  // now and then, so its facing value counts wherever the cell has none.
  if (const QeDbTableCell* n = t.legacyNeighbourCell(row, column, edge))
    if (n->getProperty(kind + edgeSlot(oppositeEdge(edge)), v) && fromVariant(v, value)) return value;
  int rowType = 0;
  const int lineType = t.legacyEdgeGridLineType(row, column, edge, rowType);
  return tableLevel(lineType, rowType);
}

}  // namespace

QeCmColor QeDbTableImpl::legacyCellGridColor(int row, int column, int edge) const {
  return cellEdgeProperty<QeCmColor>(*this, row, column, edge, kEdgeColor, QeCmColor(), variantColor,
                                     [this](int type, int rowType) { return legacyGridColor(type, rowType); });
}

int QeDbTableImpl::legacyCellGridLineWeight(int row, int column, int edge) const {
  // A lineweight of -2 is the answer when there is no such cell or edge.
  return cellEdgeProperty<int>(
      *this, row, column, edge, kEdgeWeight, -2, [](const QeTableVariant& v, int& out) { return variantNumber(v, out); },
      [this](int type, int rowType) { return legacyGridLineWeight(type, rowType); });
}

int QeDbTableImpl::legacyCellGridVisibility(int row, int column, int edge) const {
  return cellEdgeProperty<int>(
      *this, row, column, edge, kEdgeVisibility, 0,
      [](const QeTableVariant& v, int& out) {
        // Success is reported for whatever is stored, so a present property settles the
        // visibility; one that is not readable as a boolean gives 1.
        out = variantBool(v) ? 0 : 1;
        return true;
      },
      [this](int type, int rowType) { return legacyGridVisibility(type, rowType); });
}

// A cell with a merged size answers with its own span, and a covered cell with the span of the
// cell that covers it. The range is written only when the result is true.
bool QeDbTableImpl::legacyIsMergedCell(int row, int column, QeCellRange* range) const {
  const QeDbTableCell* cell = legacyCell(row, column);
  if (!cell) throw QeError(eQeInvalidInput);
  // Sizes below 1 count as 1, and both corners are inclusive: a cell at row 2, column 1 with
  // height 3 and width 2 spans rows 2 to 4 and columns 1 to 2.
  const auto spanOf = [](const QeDbTableCell& c, int r, int k) {
    return QeCellRange{r, k, r + std::max(c.mergedHeight, 1) - 1, k + std::max(c.mergedWidth, 1) - 1};
  };
  if (!cell->isMerged) {
    if (cell->mergedWidth <= 1 && cell->mergedHeight <= 1) return false;
    if (range) *range = spanOf(*cell, row, column);
    return true;
  }
  // The cell holding a merge is its top-left, so it can only lie at or before this row and column.
  // The search goes left along a row, then up, and passes over merges that end before the cell.
  for (int r = row; r >= 0; --r)
    for (int k = column; k >= 0; --k) {
      const QeDbTableCell* c = legacyCell(r, k);
      if (!c || c->isMerged || (c->mergedWidth <= 1 && c->mergedHeight <= 1)) continue;
      const QeCellRange span = spanOf(*c, r, k);
      if (!span.contains(row, column)) continue;
      if (range) *range = span;
      return true;
    }
  // The cell is marked as covered but no span reaches it, so it counts as unmerged.
  return false;
}

namespace {

QeDbTableCell& cellOrThrow(QeDbTableImpl& t, int row, int column) {
  const QeDbTableCell* cell = t.legacyCell(row, column);
  if (!cell) throw QeError(eQeInvalidInput);
  // The lookup hands out a const cell; the setters hold the table as non-const, so they may write
  // through it.
  return const_cast<QeDbTableCell&>(*cell);
}

void removeProperty(QeDbTableProperties& properties, int id) {
  for (auto it = properties.begin(); it != properties.end(); ++it)
    if (it->id == id) {
      // Erasing ends the use of the iterator, hence the return at once.
      properties.erase(it);
      return;
    }
}

// Stores the property only where it differs from what is inherited.
void storeIfDifferent(QeDbTableProperties& properties, int id, bool same, const QeTableVariant& value) {
  // Removing an equal value, rather than storing it, lets the cell or table follow later changes
  // of what it inherits.
  if (same)
    removeProperty(properties, id);
  else
    qedbTableSetProperty(properties, id, value);
}

QeTableVariant boolValue(bool b) {
  QeTableVariant v;
  v.setBool(b);
  return v;
}
QeTableVariant int16Value(int value) {
  QeTableVariant v;
  // The value has to fit 16 bits, since the cast narrows it without a check.
  v.setInt16(static_cast<std::int16_t>(value));
  return v;
}
QeTableVariant doubleValue(double value) {
  QeTableVariant v;
  v.setDouble(value);
  return v;
}
QeTableVariant colorValue(const QeCmColor& color) {
  QeTableVariant v;
  v.setColor(color);
  return v;
}
QeTableVariant idValue(const QeDbObjectId& id) {
  QeTableVariant v;
  v.setObjectId(id);
  return v;
}

// The absolute tolerance keeps a mere rounding difference from being stored as an override.
bool sameDouble(double a, double b) { return std::fabs(a - b) <= 1e-10; }

}  // namespace

void QeDbTableImpl::setLegacyTitleSuppressed(bool suppressed) {
  settleLegacy();
  storeIfDifferent(properties, 1, suppressed == legacyStyle().titleSuppressed, boolValue(suppressed));
}

void QeDbTableImpl::setLegacyHeaderSuppressed(bool suppressed) {
  settleLegacy();
  // True stands here for "differs from the style", not for the wanted state: showing a header the
  // style suppresses also stores true, and legacyIsHeaderSuppressed turns the style's answer
  // round.
  storeIfDifferent(properties, 2, suppressed == legacyStyle().headerSuppressed, boolValue(true));
}

void QeDbTableImpl::setLegacyFlowDirection(int direction) {
  settleLegacy();
  // The check comes before the store, so a refused direction leaves the table's properties as they
  // were.
  if (direction != 0 && direction != 1) throw QeError(eQeInvalidInput);
  storeIfDifferent(properties, 3, direction == legacyStyle().flowDirection, int16Value(direction));
}

void QeDbTableImpl::setLegacyHorzCellMargin(double margin) {
  settleLegacy();
  if (margin < 0.0) throw QeError(eQeInvalidInput);
  storeIfDifferent(properties, 4, sameDouble(margin, legacyStyle().horzCellMargin), doubleValue(margin));
}

void QeDbTableImpl::setLegacyVertCellMargin(double margin) {
  settleLegacy();
  if (margin < 0.0) throw QeError(eQeInvalidInput);
  storeIfDifferent(properties, 5, sameDouble(margin, legacyStyle().vertCellMargin), doubleValue(margin));
}

void QeDbTableImpl::setLegacyCellAlignment(int row, int column, int alignment) {
  QeDbTableCell& cell = cellOrThrow(*this, row, column);
  // The comparison is with the row type's value, table override included, and not with the bare
  // style, because that is what the getter falls back to once the property is gone. The other cell
  // setters compare in the same way.
  storeIfDifferent(cell.properties, 130, alignment == legacyAlignment(legacyRowType(row)), int16Value(alignment));
}

void QeDbTableImpl::setLegacyCellBackgroundColorNone(int row, int column, bool none) {
  QeDbTableCell& cell = cellOrThrow(*this, row, column);
  storeIfDifferent(cell.properties, 131, none == legacyIsBackgroundColorNone(legacyRowType(row)), boolValue(none));
}

void QeDbTableImpl::setLegacyCellBackgroundColor(int row, int column, const QeCmColor& color) {
  QeDbTableCell& cell = cellOrThrow(*this, row, column);
  storeIfDifferent(cell.properties, 132, color == legacyBackgroundColor(legacyRowType(row)), colorValue(color));
}

void QeDbTableImpl::setLegacyCellContentColor(int row, int column, const QeCmColor& color) {
  QeDbTableCell& cell = cellOrThrow(*this, row, column);
  storeIfDifferent(cell.properties, 133, color == legacyContentColor(legacyRowType(row)), colorValue(color));
}

void QeDbTableImpl::setLegacyCellTextStyle(int row, int column, const QeDbObjectId& id) {
  QeDbTableCell& cell = cellOrThrow(*this, row, column);
  if (cell.cellType != kTableTextCell) throw QeError(eQeInvalidInput);
  storeIfDifferent(cell.properties, 134, id == legacyRowTextStyle(legacyRowType(row)), idValue(id));
}

void QeDbTableImpl::setLegacyCellTextHeight(int row, int column, double height) {
  QeDbTableCell& cell = cellOrThrow(*this, row, column);
  // The height is refused on a cell that is not text, matching legacyCellTextHeight, which ignores
  // property 135 there.
  if (cell.cellType != kTableTextCell) throw QeError(eQeInvalidInput);
  storeIfDifferent(cell.properties, 135, sameDouble(height, legacyTextHeight(legacyRowType(row))),
                   doubleValue(height));
}

namespace {

// Stores (or removes) an edge property: on the neighbour's facing edge when
// the edge is the neighbour's, else on the cell, marking the neighbour's
// facing edge as shared.
// The value is made only when it is stored: most edges keep their defaults.
template <class MakeValue>
void storeEdge(QeDbTableImpl& t, int row, int column, int edge, EdgeKind kind, bool same, MakeValue value) {
  QeDbTableCell& cell = cellOrThrow(t, row, column);
  const int slot = edgeSlot(edge);
  const int opposite = oppositeEdge(edge);
  const int facing = kind + edgeSlot(opposite);
  auto* neighbour = const_cast<QeDbTableCell*>(t.legacyNeighbourCell(row, column, edge));
  // Both flags set mean that the line is kept by the neighbour, so the value goes to its facing
  // edge. Writing it here too would give one line two values. Without a neighbour nothing is
  // stored.
  if ((cell.edgeFlags & edge) && (cell.virtualEdgeFlags & edge)) {
    if (!neighbour) return;
    if (same)
      removeProperty(neighbour->properties, facing);
    else
      qedbTableSetProperty(neighbour->properties, facing, value());
    return;
  }
  if (same) {
    removeProperty(cell.properties, kind + slot);
    // Override bits count from id 130. For the colour of a right edge the neighbour's facing edge
    // is its left, id 139, so bit 9 is cleared.
    if (neighbour) neighbour->overrideFlags &= ~(1 << (facing - 130));
    return;
  }
  qedbTableSetProperty(cell.properties, kind + slot, value());
  cell.edgeFlags |= edge;
  if (neighbour) {
    // These marks send a later change made from the neighbour's side through the first branch,
    // back to this cell's property, so the line keeps a single place whichever cell is edited.
    neighbour->edgeFlags |= opposite;
    neighbour->virtualEdgeFlags |= static_cast<std::uint8_t>(opposite);
    neighbour->overrideFlags |= 1 << (facing - 130);
  }
}

template <class Same>
void eachEdge(QeDbTableImpl& t, int row, int column, int edges, Same same) {
  // Called for its exception alone: a missing cell is refused even when the mask names no edge.
  cellOrThrow(t, row, column);
  for (const int edge : {QeTableEdge::kTop, QeTableEdge::kRight, QeTableEdge::kBottom, QeTableEdge::kLeft}) {
    // The edges argument is a mask, so one call can set several sides; each one is compared with
    // the grid line it falls on itself.
    if (!(edges & edge)) continue;
    int rowType = 0;
    const int lineType = t.legacyEdgeGridLineType(row, column, edge, rowType);
    same(edge, lineType, rowType);
  }
}

}  // namespace

void QeDbTableImpl::setLegacyCellGridColor(int row, int column, int edges, const QeCmColor& color) {
  eachEdge(*this, row, column, edges, [&](int edge, int lineType, int rowType) {
    storeEdge(*this, row, column, edge, kEdgeColor, color == legacyGridColor(lineType, rowType),
              [&] { return colorValue(color); });
  });
}

void QeDbTableImpl::setLegacyCellGridLineWeight(int row, int column, int edges, int weight) {
  eachEdge(*this, row, column, edges, [&](int edge, int lineType, int rowType) {
    storeEdge(*this, row, column, edge, kEdgeWeight, weight == legacyGridLineWeight(lineType, rowType),
              [&] { return int16Value(weight); });
  });
}

void QeDbTableImpl::setLegacyCellGridVisibility(int row, int column, int edges, int visibility) {
  eachEdge(*this, row, column, edges, [&](int edge, int lineType, int rowType) {
    storeEdge(*this, row, column, edge, kEdgeVisibility, visibility == legacyGridVisibility(lineType, rowType),
              [&] { return boolValue(visibility != 1); });
  });
}

void QeDbTableImpl::setLegacyCellGrid(int row, int column, int edges, const QeCmColor& color, int weight,
                                      int visibility) {
  // One edge type for the three: none of them changes what the others find.
  eachEdge(*this, row, column, edges, [&](int edge, int lineType, int rowType) {
    // Colour, lineweight and visibility are compared one by one, so an edge can end up overriding
    // just one of them and inheriting the rest.
    storeEdge(*this, row, column, edge, kEdgeColor, color == legacyGridColor(lineType, rowType),
              [&] { return colorValue(color); });
    storeEdge(*this, row, column, edge, kEdgeWeight, weight == legacyGridLineWeight(lineType, rowType),
              [&] { return int16Value(weight); });
    storeEdge(*this, row, column, edge, kEdgeVisibility, visibility == legacyGridVisibility(lineType, rowType),
              [&] { return boolValue(visibility != 1); });
  });
}

void QeDbTableImpl::setLegacyCellBlockTableRecordId(int row, int column, const QeDbObjectId& blockId, bool autoFit) {
  QeDbTableCell& cell = cellOrThrow(*this, row, column);
  if (!blockId.isValid() || cell.cellType != kTableBlockCell) throw QeError(eQeInvalidInput);
  // A covered cell takes no block of its own; the call ends without an error and changes nothing.
  if (cell.isMerged) return;
  cell.objectId = blockId;
  cell.isAutoFit = autoFit;
  // Every attribute the block asks for gets its place, empty until given.
  // A block that does not open (a damaged drawing) leaves the list as is.
  QeDbObjectPtr opened;
  if (blockId.openObject(opened, QeDb::kForRead) != 0) return;
  const auto* record = dynamic_cast<const QeDbBlockTableRecord*>(opened.get());
  if (!record || !qedbblock::hasAttributeDefinitions(record)) return;
  std::int16_t index = 0;
  for (QeDbBlockEntityIteratorPtr it = qedbblock::makeIterator(record); !it->done(); it->step()) {
    QeDbObjectPtr entity = it->entity();
    const auto* definition = dynamic_cast<const QeDbAttributeDefinition*>(entity.get());
    if (!definition || definition->isConstant()) continue;
    // The index counts the non-constant definitions from 1, including those the cell already has.
    // With three definitions of which the second is constant, the first gets 1 and the third gets
    // 2.
    ++index;
    const QeDbObjectId id = definition->objectId();
    // Matching by definition id keeps a value given earlier and avoids a second entry for the same
    // attribute.
    const bool present = std::any_of(cell.attributeValues.begin(), cell.attributeValues.end(),
                                     [&](const QeDbTableCellAttribute& a) { return a.attributeDefinitionId == id; });
    if (!present) cell.attributeValues.push_back({id, index, QeString()});
  }
}

void QeDbTableImpl::legacyMergeCells(int top, int bottom, int left, int right) {
  settleLegacy();
  // The bounds are inclusive, so a single row or column is accepted.
  if (bottom < top || right < left || top < 0 || left < 0 || bottom >= static_cast<int>(numRows) ||
      right >= static_cast<int>(numColumns))
    throw QeError(eQeInvalidInput);
  QeDbTableCell& first = cellOrThrow(*this, top, left);
  if (first.isMerged) return;
  // Looks up every cell before anything is written, so a missing one throws while the table is
  // still unmerged.
  for (int r = top; r <= bottom; ++r)
    for (int k = left; k <= right; ++k) cellOrThrow(*this, r, k);
  struct Line {
    QeCmColor color;
    int weight;
    int visibility;
  };
  const auto lineOf = [this](int r, int k, int edge) {
    return Line{legacyCellGridColor(r, k, edge), legacyCellGridLineWeight(r, k, edge),
                legacyCellGridVisibility(r, k, edge)};
  };
  // The outer lines are read before the sizes change and before any edge is written, because the
  // line lookup depends on the merged size. One corner cell stands for each side: top-left for top
  // and left, top-right for right, bottom-left for bottom.
  const Line topLine = lineOf(top, left, QeTableEdge::kTop), leftLine = lineOf(top, left, QeTableEdge::kLeft);
  const Line rightLine = lineOf(top, right, QeTableEdge::kRight);
  const Line bottomLine = lineOf(bottom, left, QeTableEdge::kBottom);
  // Rows 1 to 3 give a height of 3, as both ends belong to the merge.
  first.mergedHeight = bottom - top + 1;
  first.mergedWidth = right - left + 1;
  const auto setLine = [this](int r, int k, int edge, const Line& line) {
    setLegacyCellGrid(r, k, edge, line.color, line.weight, line.visibility);
  };
  const auto cover = [this](int r, int k) {
    QeDbTableCell& c = cellOrThrow(*this, r, k);
    // A cell that held a merge of its own loses it here, so legacyIsMergedCell finds just the new
    // span.
    c.mergedWidth = c.mergedHeight = 1;
    c.isMerged = true;
  };
  // Starts one past the left column: the top-left cell holds the merge and must not be marked as
  // covered.
  for (int k = left + 1; k <= right; ++k) {
    cover(top, k);
    setLine(top, k, QeTableEdge::kTop, topLine);
  }
  for (int r = top + 1; r <= bottom; ++r) {
    setLine(r, left, QeTableEdge::kLeft, leftLine);
    for (int k = left; k <= right; ++k) cover(r, k);
    setLine(r, right, QeTableEdge::kRight, rightLine);
  }
  // The bottom-left cell is skipped because its line was the sample. In a merge of one row this
  // runs along the top row itself.
  for (int k = left + 1; k <= right; ++k) setLine(bottom, k, QeTableEdge::kBottom, bottomLine);
}
