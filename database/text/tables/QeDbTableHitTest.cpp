// Picking cells and contents, sub-regions, and where a cell's corners and
// its text attachment lie in world coordinates. Picks measure the table as
// if it were not broken; only the corner queries follow the fragments.

#include <algorithm>
#include <cmath>

#include "database/entities/QeDbGsPath.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableLayoutSupport.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"

using namespace qetablelayout;

namespace {

constexpr double kTiny = 1e-10;
// "Out of range".
constexpr int kOutOfRange = 145;
// "SubSelectionSet empty".

// The pick frame: x along the direction, y down the rows (up when the table
// flows up), z the normal; false when the pick line runs parallel to the
// table's plane.
bool pickInTable(const QeDbTable& table, const QeGePoint3d& point, const QeGeVector3d& viewDirection,
                 QeGePoint3d& local) {
  // Finds where the pick line meets the table's plane, then expresses that point along the table's
  // axes. For a plane at z = 0, a point at z = 10 and a view direction of (0, 0, -1), along is -1
  // and t is 10, which lands on z = 0.
  const QeGeVector3d normal = table.normal().normal();
  const QeGePoint3d origin = table.position();
  const double along = viewDirection.dotProduct(normal);
  if (std::fabs(along) <= kTiny) return false;
  const double t = (origin - point).dotProduct(normal) / along;
  const QeGePoint3d hit = point + viewDirection * t;
  QeGeVector3d x = table.tableImpl()->direction;
  // Drops any part of the direction that leans out of the plane, so x and y stay perpendicular
  // within it. A direction parallel to the normal leaves nothing and fails the next test.
  x = (x - normal * x.dotProduct(normal));
  if (x.length() <= kTiny) return false;
  x = x.normal();
  // With x = (1, 0, 0) and normal (0, 0, 1) this gives (0, -1, 0), pointing down the rows, so
  // local y grows with the row index.
  QeGeVector3d y = x.crossProduct(normal);
  if (table.tableImpl()->content->flowDirection() == 1) y = -y;
  const QeGeVector3d d = hit - origin;
  local = QeGePoint3d(d.dotProduct(x), d.dotProduct(y), d.dotProduct(normal));
  return true;
}

// The index whose strip [sum, sum + size) holds v, -1 for none.
template <class Items, class Size>
int stripAt(const Items& items, double v, Size size) {
  double sum = 0.0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const double s = size(items[i]);
    // The half-open test gives a shared border to the later strip. With sizes 2, 3 and 4, v = 2
    // returns 1 and v = 9 returns -1; a strip of size zero can't be hit.
    if (sum <= v && v < sum + s) return static_cast<int>(i);
    sum += s;
  }
  return -1;
}

int rowAt(const QeDbTableContentImpl* c, double y) {
  return stripAt(c->rows, y, [](const QeLinkedTableRow& r) { return r.height; });
}
int columnAt(const QeDbTableContentImpl* c, double x) {
  return stripAt(c->columns, x, [](const QeLinkedTableColumn& k) { return k.width; });
}

// The table's own coordinates (x along its direction) to world ones.
QeGeMatrix3d tableTransform(const QeDbTable& table) {
  // Applied right to left: turn by the angle of the direction within the plane, carry the plane
  // into world space, then move to the table's position. A direction with no length in the plane
  // counts as angle 0.
  const QeDbTableImpl* t = table.tableImpl();
  QeGeVector3d d = QeGeMatrix3d::worldToPlane(table.normal()) * t->direction;
  d.z = 0.0;
  const double angle = d.length() > kTiny ? std::atan2(d.y, d.x) : 0.0;
  return QeGeMatrix3d::translation(table.position() - QeGePoint3d::kOrigin) *
         QeGeMatrix3d::planeToWorld(table.normal()) * QeGeMatrix3d::rotation(angle, QeGeVector3d::kZAxis);
}

// The path holds just the table's own id, whichever cell was picked. A null list means the caller
// wants no paths.
void appendPath(const QeDbTable& table, std::vector<QeDbFullSubentPath>* paths) {
  if (!paths) return;
  QeDbFullSubentPath path;
  path.objectIds.push_back(table.objectId());
  paths->push_back(path);
}

// Corners top left, top right, bottom left, bottom right in the table's own
// coordinates, following the break fragments.
void cellCorners(QeDbTable& table, int row, int column, QeGePoint3d corners[4]) {
  QeDbTableImpl* t = table.tableImpl();
  const QeDbTableContentImpl* c = t->contentImpl();
  int first = 0;
  double x = 0.0, y = 0.0;
  if (t->breakData.options & 0x1) {
    // Asking leaves the table's own fragments as they were.
    std::vector<QeDbTableBreakRowRange> kept = t->breakData.rowRanges;
    t->computeBreakFragments(table, false);
    // After the swap, kept holds the freshly computed fragments and the table has its earlier ones
    // back.
    std::swap(kept, t->breakData.rowRanges);
    if (kept.size() > 1)
      for (const QeDbTableBreakRowRange& range : kept)
        if (range.firstRow <= row && row <= range.lastRow) {
          // The fragment's position becomes the starting corner, and only rows from its first one
          // count toward the offset. For row 7 in a fragment starting at row 5, that is the
          // heights of rows 5 and 6.
          first = range.firstRow;
          x = range.position.x;
          y = range.position.y;
          break;
        }
  }
  const bool up = t->content->flowDirection() == 1;
  const double above = rowsHeight(c, first, row - first);
  // These coordinates have y pointing up, unlike the pick frame, so in a table that flows down the
  // offset is subtracted.
  y += up ? above : -above;
  x += columnsWidth(c, 0, column);
  const CellSpan span = spanOf(c, row, column);
  // The floor of 1 gives a cell its own row and column size even when its span is reported as
  // zero.
  const double h = rowsHeight(c, row, std::max(span.rows, 1)), w = columnsWidth(c, column, std::max(span.columns, 1));
  if (up) {
    // When the table flows up, y is the lower edge of the row, so the top corners lie at y + h.
    corners[0] = QeGePoint3d(x, y + h, 0.0);
    corners[1] = QeGePoint3d(x + w, y + h, 0.0);
    corners[2] = QeGePoint3d(x, y, 0.0);
    corners[3] = QeGePoint3d(x + w, y, 0.0);
  } else {
    corners[0] = QeGePoint3d(x, y, 0.0);
    corners[1] = QeGePoint3d(x + w, y, 0.0);
    corners[2] = QeGePoint3d(x, y - h, 0.0);
    corners[3] = QeGePoint3d(x + w, y - h, 0.0);
  }
}

void checkCell(const QeDbTableContentImpl* c, int row, int column) {
  if (row < 0 || column < 0 || row >= c->numRows() || column >= c->numColumns()) throw QeError(eQeInvalidInput);
}

// Whether the last pick lies within the apertures of an edge of the cell.
bool isNearCellEdge(const QeDbTableImpl* t, int row, int column, double xTolerance, double yTolerance) {
  // Reads lastHitPoint, so cellAtPoint must have run for the same pick. Edges are measured in the
  // pick frame, from the table's first row and column.
  const QeDbTableContentImpl* c = t->contentImpl();
  int endRow = row + 1, endColumn = column + 1;
  // A merged cell is measured as its whole range, so the grid lines hidden inside it don't count.
  // The end indices are exclusive.
  if (c->isCellMerged(row, column)) {
    const QeCellRange range = c->mergedRangeOf(row, column);
    endRow = range.bottomRow + 1;
    endColumn = range.rightColumn + 1;
  }
  const double left = columnsWidth(c, 0, column), right = left + columnsWidth(c, column, endColumn - column);
  const double top = rowsHeight(c, 0, row), bottom = top + rowsHeight(c, row, endRow - row);
  const double x = t->lastHitPoint.x, y = t->lastHitPoint.y;
  // Strict on both sides, so a zero tolerance matches nothing on that axis. An edge at 10 with the
  // pick at 10.3 and a tolerance of 0.5 matches.
  const auto within = [](double v, double p, double tol) { return p - tol < v && v < p + tol; };
  return within(left, x, xTolerance) || within(right, x, xTolerance) || within(top, y, yTolerance) ||
         within(bottom, y, yTolerance);
}

}  // namespace

bool QeDbTableImpl::cellAtPoint(const QeDbTable& table, const QeGePoint3d& point, const QeGeVector3d& viewDirection,
                                int& row, int& column) const {
  // If the pick line is parallel to the plane, row and column are left untouched; if it meets the
  // plane outside the cells, both become -1.
  QeGePoint3d local;
  if (!pickInTable(table, point, viewDirection, local)) return false;
  // Remembered even when no cell is hit. contentAtPoint and isNearCellEdge work from this stored
  // point instead of taking the pick again.
  const_cast<QeDbTableImpl*>(this)->lastHitPoint = local;
  const QeDbTableContentImpl* c = contentImpl();
  const int r = rowAt(c, local.y), k = columnAt(c, local.x);
  if (r < 0 || k < 0) {
    row = column = -1;
    return false;
  }
  row = r;
  column = k;
  return true;
}

// Walks the measured contents along one axis and returns the first whose far end lies beyond the
// last pick. cellX and cellY are the cell's left and top in the pick frame, the same frame as
// lastHitPoint.
int QeDbTableImpl::contentAtPoint(const QeDbTable& table, int row, int column, double cellWidth, double cellHeight,
                                  double cellX, double cellY) const {
  ContentMeasure m;
  measureContents(*this, table, row, column, cellWidth, cellHeight, m);
  const int n = static_cast<int>(m.items.size());
  const bool alongY = m.layoutKind == 4 || (m.layoutKind != 2 && m.wraps);
  const bool flow = m.layoutKind != 2 && m.layoutKind != 4;
  const double pick = alongY ? lastHitPoint.y : lastHitPoint.x;
  double position = alongY ? cellY : cellX;
  for (int i = 0; i < n; ++i) {
    QeDbTableCellLayout& item = m.items[static_cast<std::size_t>(i)];
    if (!item.hasEntity) continue;
    // An item without a usable scale is sized to fit the room: by width alone in a flow layout,
    // otherwise by the tighter of width and height. A width of 4 in a room of 2 gives q = 0.5.
    // Only the local measurement changes.
    if (std::fabs(item.scale) <= kTiny) {
      const double q = flow ? (item.width > kTiny ? m.roomWidth / item.width : 1.0)
                            : (item.width > kTiny && item.height > kTiny
                                   ? std::min(m.roomWidth / item.width, m.roomHeight / item.height)
                                   : 1.0);
      item.width *= q;
      item.height *= q;
    }
    position += alongY ? item.height : item.width;
    // Spacing is added after this test, so a pick in a gap goes to the next item. From cellX = 10
    // with widths 3 and 4 and spacing 1, the ends are 13 and 18, and a pick at 13.5 returns 1.
    if (position > pick) return i;
    position += m.spacing;
  }
  // A pick past every item takes the last one; with no items the result is -1.
  return n - 1;
}

// A hit inside a merged range is reported as the range's top left cell. The two aperture arguments
// are unnamed and have no effect here.
bool QeDbTable::hitTest(const QeGePoint3d& point, const QeGeVector3d& viewDirection, double, double, int& row,
                        int& column) const {
  checkOpenForRead();
  const QeDbTableImpl* t = tableImpl();
  const bool found = t->cellAtPoint(*this, point, viewDirection, row, column);
  if (found && t->contentImpl()->isCellMerged(row, column)) {
    const QeCellRange range = t->contentImpl()->mergedRangeOf(row, column);
    if (range.topRow != -1 || range.leftColumn != -1) {
      row = range.topRow;
      column = range.leftColumn;
    }
  }
  return found;
}

bool QeDbTable::hitTestItem(const QeGePoint3d& point, const QeGeVector3d& viewDirection, double xAperture,
                            double yAperture, int& row, int& column, int& contentIndex, int& hitItem) const {
  checkOpenForRead();
  const QeDbTableImpl* t = tableImpl();
  const QeDbTableContentImpl* c = t->contentImpl();
  const bool found = t->cellAtPoint(*this, point, viewDirection, row, column);
  contentIndex = 0;
  if (!found) {
    row = column = -1;
    hitItem = QeTableHitItem::kNothing;
    return false;
  }
  // Sizes of the single cell, replaced below when it belongs to a merged range, so that the
  // content search sees the full area.
  double height = rowsHeight(c, row, 1), width = columnsWidth(c, column, 1);
  if (c->isCellMerged(row, column)) {
    const QeCellRange range = c->mergedRangeOf(row, column);
    row = range.topRow;
    column = range.leftColumn;
    height = rowsHeight(c, row, range.bottomRow - range.topRow + 1);
    width = columnsWidth(c, column, range.rightColumn - range.leftColumn + 1);
  }
  // Tested before the cell is reported, so an edge wins over the content near it. The result is
  // then true with row and column at -1; callers must look at hitItem before using the indices.
  // With both apertures near zero the test is skipped.
  if ((std::fabs(xAperture) > kTiny || std::fabs(yAperture) > kTiny) &&
      isNearCellEdge(t, row, column, xAperture, yAperture)) {
    row = column = -1;
    hitItem = QeTableHitItem::kGridLine;
    return true;
  }
  hitItem = QeTableHitItem::kCell;
  // With a single content or none, contentIndex stays 0 and the contents need not be measured.
  if (numContents(c, row, column) > 1)
    contentIndex = t->contentAtPoint(*this, row, column, width, height, columnsWidth(c, 0, column),
                                     rowsHeight(c, 0, row));
  return true;
}

int QeDbTable::select(const QeGePoint3d& point, const QeGeVector3d& viewDirection, const QeGeVector3d&, double xAperture,
                      double yAperture, bool allowOutsideClick, bool, int& row, int& column,
                      std::vector<QeDbFullSubentPath>* paths) const {
  if (!hitTest(point, viewDirection, xAperture, yAperture, row, column)) {
    if (!allowOutsideClick) return eQeSubSelectionSetEmpty;
    // An allowed click outside selects the first cell, and the table's path is still appended.
    row = column = 0;
  }
  appendPath(*this, paths);
  return 0;
}

int QeDbTable::selectSubRegion(const QeGePoint3d& point1, const QeGePoint3d& point2,
                               const QeGeVector3d& viewDirection, const QeGeVector3d&, double, double, int& rowMin,
                               int& rowMax, int& columnMin, int& columnMax,
                               std::vector<QeDbFullSubentPath>* paths) const {
  checkOpenForRead();
  const QeDbTableImpl* t = tableImpl();
  const QeDbTableContentImpl* c = t->contentImpl();
  int r1 = -1, c1 = -1;
  // The first point must hit a cell; otherwise the four range outputs are left unwritten.
  if (!t->cellAtPoint(*this, point1, viewDirection, r1, c1)) return kOutOfRange;
  int r2 = -1, c2 = -1;
  if (t->cellAtPoint(*this, point2, viewDirection, r2, c2)) {
    rowMin = std::min(r1, r2);
    rowMax = std::max(r1, r2);
    columnMin = std::min(c1, c2);
    columnMax = std::max(c1, c2);
  } else {
    QeGePoint3d k;
    // The second point may lie off the grid, so its raw position in the pick frame decides how far
    // the range reaches from the first cell.
    if (!pickInTable(*this, point2, viewDirection, k)) return kOutOfRange;
    const double W = columnsWidth(c, 0, c->numColumns()), H = rowsHeight(c, 0, c->numRows());
    const int lastRow = c->numRows() - 1, lastColumn = c->numColumns() - 1;
    // Before the first row and left of the first column: the range stays on the first cell.
    if (k.x < 0.0 && k.y < 0.0) {
      rowMin = rowMax = r1;
      columnMin = columnMax = c1;
    } else if (k.x >= W && k.y >= H) {
      rowMin = r1;
      rowMax = lastRow;
      columnMin = c1;
      columnMax = lastColumn;
    } else if (0.0 < k.y && k.y < H) {
      const int i = rowAt(c, k.y);
      rowMin = std::min(r1, i);
      rowMax = std::max(r1, i);
      columnMin = c1;
      columnMax = k.x < 0.0 ? c1 : lastColumn;
    } else if (0.0 < k.x && k.x < W) {
      const int i = columnAt(c, k.x);
      columnMin = std::min(c1, i);
      columnMax = std::max(c1, i);
      rowMin = r1;
      rowMax = k.y < 0.0 ? r1 : lastRow;
    } else {
      appendPath(*this, paths);
      return 0;
    }
  }
  // Runs for both ways of finding the range, after its four bounds are set.
  widenToMerges(c, rowMin, columnMin, rowMax, columnMax);
  appendPath(*this, paths);
  return 0;
}

// Returns true whether or not a path was added; the sub-selection state bit decides only the
// adding.
bool QeDbTable::reselectSubRegion(std::vector<QeDbFullSubentPath>& paths) const {
  checkOpenForRead();
  if (tableImpl()->stateFlags & QeTableState::kSubSelection) appendPath(*this, &paths);
  return true;
}

void QeDbTable::getCellExtents(int row, int column, bool outerCell, std::vector<QeGePoint3d>& points) const {
  checkOpenForRead();
  // Indices are checked first, since cellCorners uses them for heights, widths and spans without
  // testing them.
  checkCell(tableImpl()->contentImpl(), row, column);
  QeGePoint3d corners[4];
  cellCorners(const_cast<QeDbTable&>(*this), row, column, corners);
  // The inner extents move each corner toward the middle by the table-wide margins, asked for with
  // -1, -1. With margins of 0.5 across and 0.2 down, a top left corner at (10, -4) becomes (10.5,
  // -4.2).
  if (!outerCell) {
    const double h = margin(-1, -1, 2), v = margin(-1, -1, 1);
    corners[0] = corners[0] + QeGeVector3d(h, -v, 0.0);
    corners[1] = corners[1] + QeGeVector3d(-h, -v, 0.0);
    corners[2] = corners[2] + QeGeVector3d(h, v, 0.0);
    corners[3] = corners[3] + QeGeVector3d(-h, v, 0.0);
  }
  const QeGeMatrix3d m = tableTransform(*this);
  points.clear();
  // Points keep the corner order of cellCorners, with bottom left before bottom right, so joining
  // them in sequence does not trace the outline.
  for (const QeGePoint3d& p : corners) points.push_back(m * p);
}

QeGePoint3d QeDbTable::attachmentPoint(int row, int column) const {
  checkOpenForRead();
  checkCell(tableImpl()->contentImpl(), row, column);
  QeGePoint3d corners[4];
  cellCorners(const_cast<QeDbTable&>(*this), row, column, corners);
  const int a = alignment(row, column);
  // An alignment outside 1 to 9 has no place in the grid below and yields the world origin, not a
  // point on the table.
  if (a < 1 || a > 9) return QeGePoint3d(0.0, 0.0, 0.0);
  const double h = margin(-1, -1, 2), v = margin(-1, -1, 1);
  // Splits the alignment into a column and a row of a three by three grid, numbered left to right
  // from the top. Alignment 6 gives hp = 2 and vp = 1: right edge less the margin, halfway down.
  const int hp = (a - 1) % 3, vp = (a - 1) / 3;
  const double x = hp == 0 ? corners[0].x + h : hp == 1 ? 0.5 * (corners[0].x + corners[1].x) : corners[1].x - h;
  const double y = vp == 0 ? corners[0].y - v : vp == 1 ? 0.5 * (corners[2].y + corners[0].y) : corners[2].y + v;
  return tableTransform(*this) * QeGePoint3d(x, y, 0.0);
}
