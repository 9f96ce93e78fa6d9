// Table operations an editor runs: the sub-selection, the grid lines of a
// cell's edges, clearing the legacy overrides, the overridden properties of
// a cell, the default table style, moving from cell to cell, and the table
// style check of the audit.

#include <cmath>

#include "database/core/QeAuditInfo.h"
#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbDictionary.h"
#include "database/core/QeDbDictionaryImpl.h"
#include "database/core/QeDbMessages.h"
#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbGsPath.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableLayoutSupport.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "database/text/tables/QeTableFormatResolver.h"
#include "kernel/QeError.h"

namespace {

// "SubSelectionSet empty".

// The grid line types of an edge mask: top 1, bottom 4 and left 8 keep
// their bit, right (0x2) becomes 32.
int gridTypesOfEdges(int edges) { return (edges & 0x0D) | ((edges & 0x02) * 16); }

}  // namespace

// ---------------------------------------------------------------------------
// Sub-selection

int QeDbTable::setSubSelection(int row1, int row2, int column1, int column2) {
  checkOpenForWrite();
  QeDbTableImpl* t = tableImpl();
  const QeDbTableContentImpl* c = t->contentImpl();
  const auto badRow = [&](int r) { return r < 0 || r >= c->numRows(); };
  const auto badColumn = [&](int k) { return k < 0 || k >= c->numColumns(); };
  // Checked before anything is stored, so a bad index leaves the former selection as it was.
  if (badRow(row1) || badRow(row2) || badColumn(column1) || badColumn(column2)) return eQeInvalidInput;
  // The corners may come in any order: rows 5 and 2 become 2 to 5.
  int minRow = std::min(row1, row2), maxRow = std::max(row1, row2);
  int minColumn = std::min(column1, column2), maxColumn = std::max(column1, column2);
  // Grows the range to take in the merges it touches, so the stored range can be larger than the
  // one asked for.
  qetablelayout::widenToMerges(c, minRow, minColumn, maxRow, maxColumn);
  // The order is first row, last row, first column, last column. navigateCell relies on it, using
  // entries 0 and 2 as the top-left corner and 1 and 3 as the bottom-right.
  t->subSelection[0] = minRow;
  t->subSelection[1] = maxRow;
  t->subSelection[2] = minColumn;
  t->subSelection[3] = maxColumn;
  t->stateFlags |= QeTableState::kSubSelection;
  return 0;
}

// Without a selection the four outputs are not touched, so the status must be looked at before
// they are used.
int QeDbTable::getSubSelection(int& minRow, int& maxRow, int& minColumn, int& maxColumn) const {
  checkOpenForRead();
  const QeDbTableImpl* t = tableImpl();
  if (!(t->stateFlags & QeTableState::kSubSelection)) return eQeSubSelectionSetEmpty;
  minRow = t->subSelection[0];
  maxRow = t->subSelection[1];
  minColumn = t->subSelection[2];
  maxColumn = t->subSelection[3];
  return 0;
}

void QeDbTable::clearSubSelection() {
  checkOpenForWrite();
  QeDbTableImpl* t = tableImpl();
  for (std::int32_t& v : t->subSelection) v = -1;
  // The flag alone decides whether there is a selection; the -1 values are never tested here.
  t->stateFlags &= static_cast<std::uint8_t>(~QeTableState::kSubSelection);
}

bool QeDbTable::hasSubSelection() const {
  checkOpenForRead();
  return tableImpl()->stateFlags & QeTableState::kSubSelection;
}

// ---------------------------------------------------------------------------
// Cell edges

int QeDbTable::gridLineWeightOfCell(int row, int column, int edge) const {
  checkOpenForRead();
  return tableImpl()->content->gridLineWeight(row, column, gridTypesOfEdges(edge));
}
// The edges may be combined: 0x3, top and right, becomes 1 | 32 = 33, so one call sets both lines.
// Bits outside the four edges are dropped.
void QeDbTable::setGridLineWeightOfCell(int row, int column, int edges, int weight) {
  checkOpenToChange();
  tableImpl()->content->setGridLineWeight(row, column, gridTypesOfEdges(edges), weight);
}
// Meant for one edge at a time, unlike the setter, since a single colour comes back.
QeCmColor QeDbTable::gridColorOfCell(int row, int column, int edge) const {
  checkOpenForRead();
  return tableImpl()->content->gridColor(row, column, gridTypesOfEdges(edge));
}
void QeDbTable::setGridColorOfCell(int row, int column, int edges, const QeCmColor& color) {
  checkOpenToChange();
  tableImpl()->content->setGridColor(row, column, gridTypesOfEdges(edges), color);
}
int QeDbTable::gridVisibilityOfCell(int row, int column, int edge) const {
  checkOpenForRead();
  return tableImpl()->content->gridVisibility(row, column, gridTypesOfEdges(edge));
}
void QeDbTable::setGridVisibilityOfCell(int row, int column, int edges, int visibility) {
  checkOpenToChange();
  tableImpl()->content->setGridVisibility(row, column, gridTypesOfEdges(edges), visibility);
}

// ---------------------------------------------------------------------------
// Overrides

void QeDbTable::clearStyleOverrides(int scope) {
  checkOpenForWrite();
  QeDbTableImpl* t = tableImpl();
  // Settled first: if the legacy form were still owed, a later conversion would fill it again and
  // undo the clearing.
  t->settleLegacy();
  // Scopes 0 and 1 clear the table-level overrides and leave the cells alone; scope 2 does the
  // reverse. Any other value changes nothing.
  if (scope == 0 || scope == 1) {
    t->clearProperties();
    // The masks are derived from the property list, so they must be emptied along with it.
    t->overrideFlags = 0;
    t->gridColorOverrideFlags = 0;
    t->gridLineWeightOverrideFlags = 0;
    t->gridVisibilityOverrideFlags = 0;
    return;
  }
  if (scope != 2) return;
  // Rows of the array shorter than the column count are cleared as far as
  // they go.
  for (std::size_t r = 0; r < t->cells.size() && r < t->numRows; ++r)
    for (std::size_t k = 0; k < t->cells[r].size() && k < t->numColumns; ++k) {
      QeDbTableCell& cell = t->cells[r][k];
      cell.properties.clear();
      // The edge flags go too, since recomputeEdgeOverrideBits would otherwise look up the
      // neighbours' overrides for these edges again.
      cell.edgeFlags = 0;
      cell.virtualEdgeFlags = 0;
      cell.overrideFlags = 0;
    }
}

// Translates the content's override bits into the legacy property ids. The ids are appended to
// what the list already holds, and the result tells whether the list is non-empty, so pass an
// empty one to learn about this cell alone.
bool QeDbTable::getCellOverrides(int row, int column, std::vector<int>& ids) const {
  checkOpenForRead();
  const QeDbTableContent* c = tableImpl()->content.get();
  const int f = c->cellOverrides(row, column, 0);
  const std::pair<std::int32_t, int> cellIds[] = {{QeCellOverride::kAlignment, 130},
                                                  {QeCellOverride::kBackgroundColor, 132},
                                                  {QeCellOverride::kContentColor, 133},
                                                  {QeCellOverride::kTextStyle, 134},
                                                  {QeCellOverride::kTextHeight, 135}};
  for (const auto& [bit, id] : cellIds)
    if (f & bit) ids.push_back(id);
  // Edges top, right, bottom, left: colour 136-139, lineweight 140-143,
  // visibility 144-147.
  const int types[] = {1, 32, 4, 8};
  // e counts the edges in the order of types, so an overridden lineweight on the right edge, e =
  // 1, gives 140 + 1 = 141.
  for (int e = 0; e < 4; ++e) {
    const int g = c->gridOverrides(row, column, types[e]);
    if (g & QeGridOverride::kColor) ids.push_back(136 + e);
    if (g & QeGridOverride::kLineWeight) ids.push_back(140 + e);
    if (g & QeGridOverride::kVisibility) ids.push_back(144 + e);
  }
  return !ids.empty();
}

// Takes the drawing's current table style, else the first one in the style dictionary, else a new
// one named Standard. Without a database nothing changes. A dictionary that cannot be opened
// throws; takeDefaultStyle in the conversion catches that, audit does not.
void QeDbTable::setDefaultTableStyle(QeDbTableImpl* table, QeDbDatabase* db) {
  if (!db) return;
  QeDbObjectId id = db->getCTABLESTYLE();
  if (id.isNull()) {
    QeDbObjectPtr opened = db->tableStyleDictionaryId(true).openObjectOrThrow(QeDb::kForRead);
    auto* dictionary = dynamic_cast<QeDbDictionary*>(opened.get());
    if (!dictionary) throw QeError(eQeNotThatKindOfClass);
    QeDbDictionaryIteratorPtr it = qedbDictionaryMakeIterator(dictionary, 1);
    if (it->done()) {
      // The dictionary, open for read, is let go before the new style is added to the database.
      opened.release();
      QeDbTableStylePtr style = QeDbTableStyle::createObject();
      style->setDatabaseDefaults(db);
      id = style->addToDatabase(db, QeString(u"Standard"));
    } else {
      id = it->objectId();
    }
    // Makes the choice the drawing's current style, so the next table without one finds it
    // directly.
    db->setCTABLESTYLE(id);
  }
  // The legacy form and the content each keep a style id; setting only one would let the two forms
  // disagree.
  table->tableStyleId = id;
  if (table->content) table->contentImpl()->tableStyleId = id;
}

// ---------------------------------------------------------------------------
// Moving from cell to cell

int QeDbTable::navigateCell(int code, int& row, int& column, std::vector<QeDbFullSubentPath>* paths) const {
  // Codes 3, 4 and 5 step left, down and up; any other code steps right. row and column are both
  // input and output, and change only when the step succeeds.
  checkOpenForRead();
  // This early return adds nothing to paths, unlike a step that fails at the table's edge.
  if (row < 0 || column < 0) return eQeInvalidInput;
  const QeDbTableImpl* t = tableImpl();
  const QeDbTableContentImpl* c = t->contentImpl();
  const int rows = c->numRows();
  const int columns = c->numColumns();
  const bool selected = t->stateFlags & QeTableState::kSubSelection;
  // The corners of the sub-selection, widened to their merges.
  const auto topLeft = [&](int& r, int& k) {
    if (!selected || !c->isCellMerged(t->subSelection[0], t->subSelection[2])) return;
    const QeCellRange range = c->mergedRangeOf(t->subSelection[0], t->subSelection[2]);
    r = range.topRow;
    k = range.leftColumn;
  };
  const auto bottomRight = [&](int& r, int& k) {
    if (!selected || !c->isCellMerged(t->subSelection[1], t->subSelection[3])) return;
    const QeCellRange range = c->mergedRangeOf(t->subSelection[1], t->subSelection[3]);
    r = range.bottomRow;
    k = range.rightColumn;
  };
  // The step: 0 and the cell reached, or eQeInvalidInput at the table's edge.
  const auto step = [&]() -> int {
    // Work is done on copies, so a return at the edge leaves the caller's cell as it was.
    int r = row, k = column;
    int ar = r, ak = k;
    switch (code) {
      case 3:
        topLeft(r, k);
        if (k > 0) {
          --k;
        } else {
          if (r <= 0) return eQeInvalidInput;
          --r;
          k = 0;
        }
        break;
      case 4:
        bottomRight(ar, ak);
        r = ar;
        if (r >= rows - 1) return eQeInvalidInput;
        ++r;
        break;
      case 5:
        topLeft(ar, ak);
        r = ar;
        if (r == 0) return eQeInvalidInput;
        --r;
        break;
      default:
        bottomRight(ar, ak);
        k = ak;
        // Past the last column the step goes on at the start of the next row: in a table of 3 rows
        // and 4 columns without a selection, (0, 3) leads to (1, 0), while (2, 3) gives
        // eQeInvalidInput.
        if (k < columns - 1) {
          ++k;
        } else {
          if (row >= rows - 1) return eQeInvalidInput;
          r = row + 1;
          k = 0;
        }
        break;
    }
    topLeft(r, k);
    row = r;
    column = k;
    return 0;
  };
  const int status = step();
  // Either way the caller learns the table as the sub-entity it moved in.
  if (paths) {
    QeDbFullSubentPath path;
    path.objectIds.push_back(objectId());
    paths->push_back(path);
  }
  return status;
}

// ---------------------------------------------------------------------------
// Audit

void QeDbTable::audit(QeAuditInfo* auditInfo) {
  QeDbDatabase* db = database();
  if (!db) throw QeError(eQeNoDatabase);
  // The base class is audited first, even without an audit info; the style check needs one to
  // report to.
  QeDbBlockReference::audit(auditInfo);
  if (!auditInfo) return;
  QeDbTableImpl* t = tableImpl();
  bool valid = false;
  try {
    // The content's id is the one checked when there is content; the legacy id serves only without
    // it.
    const QeDbObjectId id = t->content ? t->contentImpl()->tableStyleId : t->tableStyleId;
    QeDbObjectPtr opened;
    // A null id, one that does not open and one that opens something other than a table style all
    // count as invalid, as does a QeError thrown on the way.
    valid = !id.isNull() && id.openObject(opened, QeDb::kForRead) == 0 && QeDbTableStyle::cast(opened.get());
  } catch (const QeError&) {
    valid = false;
  }
  if (valid) return;
  auditInfo->printErrorForObject(this, qedbFormatMessage(db, 803, auditIdText(t->tableStyleId).c_str()),
                                 qedbFormatMessage(db, 497), qedbFormatMessage(db, 514));
  auditInfo->addErrorsFound(1);
  // The error is reported and counted in either mode, but the table is opened for write and
  // changed only when fixing.
  if (!auditInfo->isFixing()) return;
  checkOpenForWrite();
  setDefaultTableStyle(t, db);
  // Counted after the style is set, so a QeError thrown there does not count as a repair.
  auditInfo->addErrorsFixed(1);
}
