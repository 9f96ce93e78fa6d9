// The table's "*T" block, made again from the content: a solid per cell
// with a background, the laid-out texts and block references, and one line
// per grid edge (two for a double line). Entities of the earlier block hand
// their ids and handles to the new ones in order, so a regeneration keeps
// the handles as far as the count allows. Tables with breaks are drawn as
// fragments, with the label rows repeated.

#include <algorithm>
#include <cmath>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/curves/QeDbLine.h"
#include "database/entities/simple/QeDbTrace.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableLayoutSupport.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "geometry/QeGeMatrix3d.h"
#include "graphics/gi/QeGiWorldDraw.h"
#include "kernel/QeError.h"

using namespace qetablelayout;

namespace {

// Below this, a direction has no length, a scale equals 1 and a height is neither zero's neighbour
// nor an overflow worth a break.
constexpr double kTiny = 1e-10;

// The values are the line type codes of the content's grid calls, and the drawing code passes them
// on unchanged. They are separate bits, but each call here takes a single edge.
enum Edge : int { kTop = 1, kInsideHorizontal = 2, kBottom = 4, kLeft = 8, kInsideVertical = 16, kRight = 32 };

}  // namespace

// A title or header row at the top (and a header row after it), likewise at
// the bottom.
void QeDbTableImpl::labelRowCounts(int& top, int& bottom) const {
  // Counts from the row styles in the content, whereas the table's method of the same name asks
  // its virtual rowType. Both leave the rule itself to countLabelRows, so they differ only in
  // where a row's type comes from.
  const int n = contentImpl()->numRows();
  countLabelRows(breakData.options, n, [&](int r) { return qedbTableRowTypeOfName(content->cellStyle(r, -1)); }, top,
                 bottom);
}

void QeDbTableImpl::countLabelRows(int options, int n, const std::function<int(int)>& typeOf, int& top, int& bottom) {
  // Rows outside the table read as type 0, so the tests below may look at rows 1 and n - 2 of a
  // table that is too short to have them.
  const auto typeAt = [&](int r) { return r >= 0 && r < n ? typeOf(r) : 0; };
  const auto isLabel = [](int type) { return type == QeRowType::kRowTypeTitle || type == QeRowType::kRowTypeHeader; };
  top = bottom = 0;
  // Bit 0x2 asks for labels at the top. Title, header, data gives 2; title, data gives 1; data,
  // header gives 0, because the count must start in row 0. Only a header can be the second label.
  if ((options & 0x2) && isLabel(typeAt(0))) {
    ++top;
    if (typeAt(1) == QeRowType::kRowTypeHeader) ++top;
  }
  // Bit 0x4 does the same from the last row upwards: with a title in the last row and a header
  // above it, the count is 2.
  if ((options & 0x4) && isLabel(typeAt(n - 1))) {
    ++bottom;
    if (typeAt(n - 2) == QeRowType::kRowTypeHeader) ++bottom;
  }
}

namespace {

// The table's axes in its own plane: `dir` runs along a row, `rowStep` leads from one row to the
// next, and both have length 1 so that widths and heights can be multiplied onto them.
struct Frame {
  QeGeVector3d dir{1.0, 0.0, 0.0};
  QeGeVector3d rowStep{0.0, -1.0, 0.0};
  double angle = 0.0;
};

Frame frameOf(const QeDbTable& table, const QeDbTableImpl* t) {
  Frame f;
  // The stored direction is in world coordinates, while the block is drawn in the plane of the
  // table's normal. Whatever still points out of that plane is dropped, and a direction with
  // nothing left in the plane becomes the x axis, since it could not be normalised.
  QeGeVector3d d = QeGeMatrix3d::worldToPlane(table.normal()) * t->direction;
  d.z = 0.0;
  if (d.length() <= kTiny) d = QeGeVector3d::kXAxis;
  f.dir = d.normal();
  // For a direction along x, flow direction 1 gives (0, 1, 0), so rows grow upwards; any other
  // value gives (0, -1, 0), so they run down.
  f.rowStep = t->content->flowDirection() == 1 ? QeGeVector3d::kZAxis.crossProduct(f.dir)
                                               : f.dir.crossProduct(QeGeVector3d::kZAxis);
  f.rowStep = f.rowStep.normal();
  f.angle = std::atan2(f.dir.y, f.dir.x);
  // Brings the angle into the range from 0 up to a full turn: a direction of (0, -1) gives minus a
  // quarter turn from atan2 and ends as three quarters.
  if (f.angle < 0.0) f.angle += 2.0 * std::acos(-1.0);
  return f;
}

// Erases an anonymous "*U" block that no entity of the database inserts
// any more: a cell of several contents makes one at each layout.
void eraseUnusedContentBlock(const QeDbObjectId& id) {
  QeDbObjectPtr opened;
  if (id.isErasedOrNull() || id.openObject(opened, QeDb::kForWrite) != 0) return;
  auto* block = dynamic_cast<QeDbBlockTableRecord*>(opened.get());
  // Three tests have to hold before anything is erased: the object is a block, it is anonymous,
  // and its name begins with "*U". Other anonymous blocks, such as a table's "*T", stay.
  if (!block || !qedbblock::isAnonymous(block)) return;
  const std::u16string_view name = block->name().view();
  if (name.size() < 2 || name[0] != u'*' || (name[1] != u'U' && name[1] != u'u')) return;
  for (const QeDbObjectId& referenceId : qedbblock::rawBlockReferenceIds(block)) {
    QeDbObjectPtr reference;
    if (referenceId.isErasedOrNull() || referenceId.openObject(reference, QeDb::kForRead) != 0) continue;
    auto* inserting = dynamic_cast<QeDbBlockReference*>(reference.get());
    // The listed ids are not taken at their word: a reference counts only if it still opens and
    // still names this block. One that does is enough to keep the block.
    if (inserting && inserting->blockTableRecord() == id) return;
  }
  block->erase(true);
}

// The block a laid-out cell of several contents inserts; null for any
// other cell.
QeDbObjectId severalContentBlock(const QeDbTableContentImpl* c, int r, int k, const QeDbTableCellLayout& record) {
  const int type = layoutCellType(c, r, k);
  // A cell with text or a single block is ruled out. The block such a block cell inserts belongs
  // to the drawing and must never reach eraseUnusedContentBlock.
  if (type == 0 || type == kTableTextCell || type == kTableBlockCell || !record.hasEntity) return QeDbObjectId();
  auto* reference = dynamic_cast<QeDbBlockReference*>(record.entity.get());
  return reference ? reference->blockTableRecord() : QeDbObjectId();
}

} // namespace

// A layout that is not drawn leaves its "*U" blocks to nobody.
void QeDbTableImpl::discardLayout(QeDbTableLayoutGrid& grid) const {
  const QeDbTableContentImpl* c = contentImpl();
  for (std::size_t r = 0; r < grid.size(); ++r)
    for (std::size_t k = 0; k < grid[r].size(); ++k) {
      // The id has to be taken before the record is reset, because it is read from the entity the
      // record holds. The entity is let go before the block is tested for use.
      const QeDbObjectId block = severalContentBlock(c, static_cast<int>(r), static_cast<int>(k), grid[r][k]);
      grid[r][k] = QeDbTableCellLayout();
      eraseUnusedContentBlock(block);
    }
  grid.clear();
}

namespace {

// Builds the block once: construct it, call run, and drop it. A cursor walks down the rows, cell
// entities are placed as they are met, and grid lines are gathered for the end.
class Generator {
public:
  // The counts are read once here and later index both the content and the layout grid, so rows
  // and columns must not be added or removed until run has finished.
  Generator(QeDbTable& table, QeDbBlockTableRecord* block)
      : m_table(table), m_t(table.tableImpl()), m_c(m_t->contentImpl()), m_content(m_t->content.get()),
        m_block(block), m_rows(m_c->numRows()), m_columns(m_c->numColumns()) {}

  void beginEntityReuse() {
    // A block outside the database has no identities to hand on.
    if (QeDbBlockTableRecordImpl* impl = qedbBlockImpl(m_block)) impl->heldEntities.clear();
    // Only the blocks of cells of several contents are the table's own: the
    // block a block cell names is the user's, whatever its name, and its new
    // reference joins the block's list only when it closes.
    std::vector<QeDbObjectId> named;
    for (const QeLinkedTableRow& row : m_c->rows)
      for (const QeLinkedTableCell& cell : row.cells)
        for (const QeCellContent& content : cell.contents)
          if (content.kind == kCellContentBlock) named.push_back(content.objectId);
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(m_block); !e->done(); e->step()) {
      // Every entity of the earlier block is noted, including one that does not open here, since
      // its place in the order decides which new entity takes its id.
      m_old.push_back(e->objectId());
      QeDbObjectPtr old;
      if (e->objectId().openObject(old, QeDb::kForRead) != 0) continue;
      auto* reference = dynamic_cast<QeDbBlockReference*>(old.get());
      if (!reference) continue;
      const QeDbObjectId block = reference->blockTableRecord();
      // Blocks that cells name themselves are left out, so only the others are candidates for
      // erasing at the end of run.
      if (std::find(named.begin(), named.end(), block) == named.end()) m_insertedBefore.push_back(block);
    }
  }

  // Each new entity takes the next old id. Once those are used up it is appended: with 5 old and 7
  // new entities, the first 5 keep their handles and 2 are new. The result depends on the order of
  // the calls, so the order of drawing must stay stable.
  void placeBlockEntity(QeDbEntity* entity) {
    if (m_next >= m_old.size()) {
      qedbblock::appendEntity(m_block, entity);
      return;
    }
    const QeDbObjectId id = m_old[m_next++];
    QeDbObjectPtr old;
    if (const int rc = id.openObject(old, QeDb::kForWrite)) throw QeError(rc);
    // The owner is read before the identity is handed over, because afterwards the old object no
    // longer stands for the entry in the block.
    const QeDbObjectId owner = old->ownerId();
    old->handOverIdentity(entity);
    if (entity->ownerId() != owner) entity->setOwnerId(owner);
  }

  void finishEntityReuse(const QeGeMatrix3d& transform) {
    // When the new block needs fewer entities than the old one had, the old ones nobody replaced
    // are erased here; without this they would stay visible beside the new drawing.
    for (; m_next < m_old.size(); ++m_next) {
      QeDbObjectPtr old;
      if (m_old[m_next].openObject(old, QeDb::kForWrite) == 0) old->erase(true);
    }
    // With a scale of 1 there is nothing to undo, and the walk through the whole block is saved.
    if (std::fabs(transform.scale() - 1.0) <= kTiny) return;
    for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(m_block); !e->done(); e->step()) {
      QeDbObjectPtr object;
      if (e->objectId().openObject(object, QeDb::kForWrite) != 0) continue;
      if (auto* entity = dynamic_cast<QeDbEntity*>(object.get())) entity->transformBy(transform);
    }
    // A block outside a database keeps its entities itself, and the walk by object id does not
    // serve them, so they are transformed through this list.
    if (QeDbBlockTableRecordImpl* impl = qedbBlockImpl(m_block))
      for (const QeDbObjectPtr& object : impl->heldEntities)
        if (auto* entity = dynamic_cast<QeDbEntity*>(object.get())) entity->transformBy(transform);
  }

  void run() {
    // Has to come before the layout, which makes new "*U" blocks: what is noted here must be the
    // earlier drawing only.
    beginEntityReuse();
    m_t->layoutAllCells(m_table, m_grid);
    // Fitting reports that it changed row or column sizes, and then the first layout no longer
    // suits the cells. It is discarded properly, not just overwritten, so that its "*U" blocks do
    // not stay behind.
    if (m_t->fitRowsAndColumns(m_table, m_grid)) {
      m_t->discardLayout(m_grid);
      m_t->layoutAllCells(m_table, m_grid);
    }
    QeDbDatabase* db = m_table.database();
    m_defpoints = db ? db->defpointsLayerId(true) : QeDbObjectId();
    m_frame = frameOf(m_table, m_t);

    const bool breaks = m_t->breakData.options & 0x1;
    int topLabels = 0, bottomLabels = 0;
    if (breaks) {
      // Passes false because the sizes were fitted a moment ago; a second layout would be wasted
      // work.
      m_t->computeBreakFragments(m_table, false);
      m_t->labelRowCounts(topLabels, bottomLabels);
    }
    const auto& ranges = m_t->breakData.rowRanges;
    std::size_t k = 0;
    QeGePoint3d cursor(0.0, 0.0, 0.0);
    for (int i = 0; i < m_rows; ++i) {
      // Row i starts a new fragment when it lies past the last row of the present one. With row 0
      // as a top label and ranges 1 to 5 and 6 to 9, the change comes at i = 6: a line closes row
      // 5, the cursor moves to the second position, row 0 is drawn again, then row 6. Bottom label
      // rows are exempt, as they follow the last fragment in the normal course.
      if (breaks && i + bottomLabels < m_rows && k < ranges.size() && i > ranges[k].lastRow) {
        ++k;
        if (bottomLabels != 0) {
          // The bottom labels close each fragment before the last, so the closing line belongs to
          // the table's last row and not to the row before the break.
          for (int r = m_rows - bottomLabels; r < m_rows; ++r) drawRow(r, cursor, true);
          addRowBottomGridLines(m_rows - 1, cursor);
        } else {
          addRowBottomGridLines(i - 1, cursor);
        }
        if (k < ranges.size()) cursor = ranges[k].position;
        for (int r = 0; r < topLabels; ++r) drawRow(r, cursor, true);
      }
      drawRow(i, cursor, false);
    }
    if (m_rows > 0) addRowBottomGridLines(m_rows - 1, cursor);
    // The lines come after all backgrounds and contents, so in the block's order they lie above
    // the fills that touch them.
    for (const QeDbEntityPtr& line : m_lines) placeBlockEntity(line.get());

    // The table is itself a block reference and its scale is applied again when the block is
    // inserted. Shrinking the block by the inverse cancels that: with a scale of 2 the entities
    // are halved here and shown at the size laid out.
    const QeGeScale3d s = m_table.scaleFactors();
    QeGeMatrix3d inverse = QeGeMatrix3d::scaling(s);
    inverse.invert();
    // This must come before the old "*U" blocks are tested: the old references have to be replaced
    // or erased first, or each block would still count as used.
    finishEntityReuse(inverse);
    // The blocks of the cells of several contents the earlier block drew.
    for (const QeDbObjectId& id : m_insertedBefore) eraseUnusedContentBlock(id);
  }

private:
  QeGePoint3d cellCorner(const QeGePoint3d& cursor, int column) const {
    return cursor + m_frame.dir * columnsWidth(m_c, 0, column);
  }

  QeGeVector3d rotated(const QeGePoint3d& offset) const {
    QeGeVector3d v(offset.x, offset.y, offset.z);
    return v.rotateBy(m_frame.angle, QeGeVector3d::kZAxis);
  }

  void drawRow(int r, QeGePoint3d& cursor, bool repeated) {
    // The cursor marks the start of the row's top edge. Contents and lines are drawn from it, and
    // only then does it move down by the height of this one row, even where merged cells reach
    // further.
    addRowCellEntities(r, cursor, repeated);
    const QeGePoint3d after = addRowTopAndLeftGridLines(r, cursor);
    addRowRightGridLine(r, after);
    cursor = cursor + m_frame.rowStep * m_c->rows[static_cast<std::size_t>(r)].height;
  }

  void addRowCellEntities(int r, const QeGePoint3d& cursor, bool repeated) {
    for (int c = 0; c < m_columns; ++c) {
      const CellSpan span = spanOf(m_c, r, c);
      // The top-left cell of a merge draws for the whole of it, with the width and height of the
      // span; drawing covered cells too would put their backgrounds over it.
      if (span.covered) continue;
      const QeGePoint3d corner = cellCorner(cursor, c);
      const double W = columnsWidth(m_c, c, span.columns), H = rowsHeight(m_c, r, span.rows);
      const QeCmColor background = m_table.backgroundColor(r, c);
      if (background.colorMethod() != QeCm::kNone) {
        QeSmartPtr<QeDbSolid> solid = QeDbSolid::createObject();
        solid->setPointAt(0, corner);
        solid->setPointAt(1, corner + m_frame.dir * W);
        // A solid takes its corners in zigzag order, so the third point lies below the first and
        // the fourth below the second. Going round the rectangle instead would draw a bow tie.
        solid->setPointAt(2, corner + m_frame.rowStep * H);
        solid->setPointAt(3, corner + m_frame.rowStep * H + m_frame.dir * W);
        solid->setPropertiesFrom(&m_table, true);
        // Set after the table's general properties, which include a colour and would otherwise
        // replace the background.
        solid->setColor(background, true);
        placeBlockEntity(solid.get());
      }
      QeDbTableCellLayout& record = m_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
      if (!record.hasEntity || !record.entity) continue;
      const int type = layoutCellType(m_c, r, c);
      if (type == 0) continue;
      QeDbEntityPtr entity = record.entity;
      if (repeated) {
        QeDbEntityPtr copy;
        if (entity->getTransformedCopy(QeGeMatrix3d(), copy) != 0 || !copy) continue;
        entity = copy;
      }
      entity->setPropertiesFrom(&m_table, true);
      const QeGePoint3d position = corner + rotated(record.offset);
      const QeCmColor color = m_table.contentColor(r, c);
      if (type == kTableTextCell) {
        auto* text = dynamic_cast<QeDbMText*>(entity.get());
        if (!text) continue;
        text->setLocation(position);
        text->setColor(color, true);
        text->setDirection(QeGeVector3d(text->direction()).rotateBy(m_frame.angle, QeGeVector3d::kZAxis));
      } else {
        entity->setColor(color, true);
        // Read from right to left: the entity is turned and scaled about the origin, where it was
        // laid out, and only then moved into the cell. Moving it first would turn and scale the
        // position as well.
        entity->transformBy(QeGeMatrix3d::translation(position - QeGePoint3d::kOrigin) *
                            QeGeMatrix3d::scaling(record.scale) *
                            QeGeMatrix3d::rotation(m_frame.angle, QeGeVector3d::kZAxis));
      }
      placeBlockEntity(entity.get());
    }
  }

  // ---- Grid line styles of edges, false outside the table.
  bool inTable(int r, int c) const { return r >= 0 && r < m_rows && c >= 0 && c < m_columns; }
  // Line style 2 is the double line. Positions outside the table give false, so callers may ask
  // about a neighbour without testing for the border.
  bool isDouble(int type, int r, int c) const {
    return inTable(r, c) && m_content->gridLineStyle(r, c, type) == 2;
  }
  // The distance of each of the two lines from the edge itself: a spacing of 2 puts them 1 to
  // either side.
  double half(int type, int r, int c) const {
    return inTable(r, c) ? 0.5 * m_content->gridDoubleLineSpacing(r, c, type) : 0.0;
  }
  // The edge below a cell: its own bottom in the last row, else the top of
  // the cell under it.
  bool belowIsDouble(int r, int c) const { return r == m_rows - 1 ? isDouble(kBottom, r, c) : isDouble(kTop, r + 1, c); }

  // The position is given twice: propRow, propColumn and propType name the row or column line that
  // supplies the properties, while edge, r and c name the cell edge that may override them.
  void addLine(const QeGePoint3d& a, const QeGePoint3d& b, int propRow, int propColumn, int propType, int edge,
               int r, int c) {
    QeSmartPtr<QeDbLine> line = QeDbLine::createObject();
    line->setStartPoint(a);
    line->setEndPoint(b);
    line->setPropertiesFrom(&m_table, true);
    applyGridLineProperties(line.get(), propRow, propColumn, propType, edge, r, c);
    m_lines.push_back(line);
  }

  // Whether edge `edge` of cell (r, c), or the facing edge of its neighbour,
  // holds a value of its own for the grid property `bit`.
  bool cellEdgeOverride(int r, int c, int edge, std::int32_t bit) const {
    // The test for a negative index is needed for the neighbours above and to the left of the
    // first cell; past the last row or column cellAt has to find nothing.
    const auto holds = [this, bit](int row, int column, int type) {
      if (row < 0 || column < 0 || !m_c->cellAt(row, column)) return false;
      const QeCellStyle* format = m_c->formatAt(row, column, -1);
      const QeGridFormat* grid = format ? format->gridFormat(type) : nullptr;
      return grid && (grid->overrides & bit);
    };
    switch (edge) {
      case kTop: return holds(r, c, kTop) || holds(r - 1, c, kBottom);
      case kBottom: return holds(r, c, kBottom) || holds(r + 1, c, kTop);
      case kLeft: return holds(r, c, kLeft) || holds(r, c - 1, kRight);
      case kRight: return holds(r, c, kRight) || holds(r, c + 1, kLeft);
      default: return false;
    }
  }

  // The line takes the properties of the row's or column's line type, but a
  // value the cell edge itself holds (on either side) wins, as stored
  // blocks show it.
  void applyGridLineProperties(QeDbEntity* line, int row, int column, int type, int edge, int r, int c) const {
    // Each property chooses its source on its own. If the cell edge holds only a colour, the
    // colour is read at (r, c, edge), while weight and visibility still come from (row, column,
    // type).
    const auto place = [&](std::int32_t bit, int& pr, int& pc, int& pt) {
      const bool own = cellEdgeOverride(r, c, edge, bit);
      pr = own ? r : row;
      pc = own ? c : column;
      pt = own ? edge : type;
    };
    int wr, wc, wt, cr, cc, ct, vr, vc, vt;
    place(QeGridOverride::kLineWeight, wr, wc, wt);
    place(QeGridOverride::kColor, cr, cc, ct);
    place(QeGridOverride::kVisibility, vr, vc, vt);
    line->setLineWeight(static_cast<std::int16_t>(m_content->gridLineWeight(wr, wc, wt)), true);
    line->setColor(m_content->gridColor(cr, cc, ct), true);
    // A hidden edge still gets its line: it goes to the layer held in m_defpoints, if there is
    // one, with colour index 8 and weight 0. This must follow the calls above, as it replaces the
    // colour and weight they set.
    if (m_content->gridVisibility(vr, vc, vt) == 1) {
      if (!m_defpoints.isNull()) line->setLayer(m_defpoints, true);
      line->setColorIndex(8, true);
      line->setLineWeight(0, true);
    }
  }

  // One edge of cell (r, c): `base` from `start` along `along` by `length`.
  void gridEdge(int edge, int r, int c, const QeGePoint3d& start, const QeGeVector3d& along, double length,
                int propRow, int propColumn, int propType) {
    QeGePoint3d s = start, e = start + along * length;
    const QeGeVector3d& dir = m_frame.dir;
    const QeGeVector3d& step = m_frame.rowStep;
    if (isDouble(edge, r, c)) {
      const double h0 = half(edge, r, c);
      // s1 to e1 is one line of the pair and s2 to e2 the other. Take a top edge along x from 0 to
      // 10 at y = 0 with spacing 2 and rows running down: the first line lies at y = 1, in the row
      // above, the second at y = -1, inside the cell. The ends are then moved so that the pairs
      // meet at the corners.
      QeGePoint3d s1 = s, e1 = e, s2 = s, e2 = e;
      if (edge == kTop) {
        s1 = s1 - step * h0; e1 = e1 - step * h0; s2 = s2 + step * h0; e2 = e2 + step * h0;
        // The upper line borders the cell above, so that cell's sides decide where it ends; in the
        // first row there is no such cell.
        const bool aL = r > 0 && isDouble(kLeft, r - 1, c), aR = r > 0 && isDouble(kRight, r - 1, c);
        if (aL) s1 = s1 + dir * half(kLeft, r - 1, c);
        if (aR) e1 = e1 - dir * half(kRight, r - 1, c);
        // With a double left side of spacing 2 on this cell, the inner line starts at 1, on the
        // cell's inner side line. If the cell above has none, the outer line starts at -1 and
        // closes the corner round the outside.
        if (isDouble(kLeft, r, c)) {
          s2 = s2 + dir * half(kLeft, r, c);
          if (!aL) s1 = s1 - dir * half(kLeft, r, c);
        } else if (aL) {
          s2 = s2 - dir * half(kLeft, r - 1, c);
        }
        if (isDouble(kRight, r, c)) {
          e2 = e2 - dir * half(kRight, r, c);
          if (!aR) e1 = e1 + dir * half(kRight, r, c);
        } else if (aR) {
          e2 = e2 + dir * half(kRight, r - 1, c);
        }
      } else if (edge == kLeft) {
        s1 = s1 - dir * h0; e1 = e1 - dir * h0; s2 = s2 + dir * h0; e2 = e2 + dir * h0;
        if (c > 0) {
          const bool nT = isDouble(kTop, r, c - 1), oT = isDouble(kTop, r, c);
          if (nT) s1 = s1 + step * h0;
          else if (oT) s1 = s1 - step * h0;
          if (oT) s2 = s2 + step * h0;
          else if (nT) s2 = s2 - step * h0;
          e1 = isDouble(kBottom, r, c - 1) ? e1 - step * h0 : e1 + step * h0;
          e2 = isDouble(kBottom, r, c) ? e2 - step * h0 : e2 + step * h0;
        } else {
          if (isDouble(kTop, r, 0)) {
            s1 = s1 - step * h0;
            s2 = s2 + step * h0;
          }
          if (isDouble(kBottom, r, 0)) {
            e2 = e2 - step * h0;
            if (r > 0) e1 = e1 + step * h0;
          }
        }
      } else if (edge == kRight) {
        s1 = s1 + dir * h0; e1 = e1 + dir * h0; s2 = s2 - dir * h0; e2 = e2 - dir * h0;
        if (isDouble(kTop, r, c)) {
          s1 = s1 - step * h0;
          s2 = s2 + step * h0;
        }
        if (isDouble(kBottom, r, c)) {
          e1 = e1 + step * h0;
          e2 = e2 - step * h0;
        }
      } else {
        s1 = s1 - step * h0; e1 = e1 - step * h0; s2 = s2 + step * h0; e2 = e2 + step * h0;
        if (isDouble(kLeft, r, c)) {
          s1 = s1 + dir * h0;
          s2 = s2 - dir * h0;
        }
        if (isDouble(kRight, r, c)) {
          e1 = e1 - dir * h0;
          e2 = e2 + dir * h0;
        }
      }
      addLine(s1, e1, propRow, propColumn, propType, edge, r, c);
      addLine(s2, e2, propRow, propColumn, propType, edge, r, c);
      return;
    }
    if (edge == kTop) {
      // In the first row a single top line reaches out to the outer line of a double left side; in
      // later rows it stops at the inner one.
      if (isDouble(kLeft, r, c)) s = s + dir * (r > 0 ? half(kLeft, r, c) : -half(kLeft, r, c));
      else if (r > 0 && isDouble(kLeft, r - 1, c)) s = s + dir * half(kLeft, r - 1, c);
      if (isDouble(kRight, r, c)) e = e - dir * half(kRight, r, c);
      else if (r > 0 && isDouble(kRight, r - 1, c)) e = e - dir * half(kRight, r - 1, c);
    } else if (edge == kLeft || edge == kRight) {
      // A single side line ends where the double line crossing it begins, so it does not run
      // through the gap. A left edge also asks the cell to its left, whose top or bottom line
      // meets the same point.
      if (isDouble(kTop, r, c) || (edge == kLeft && c > 0 && isDouble(kTop, r, c - 1)))
        s = s + step * half(kTop, r, c);
      if (belowIsDouble(r, c) || (edge == kLeft && c > 0 && belowIsDouble(r, c - 1)))
        e = e - step * half(kBottom, r, c);
    } else {
      if (isDouble(kLeft, r, c)) s = s + dir * half(kLeft, r, c);
      if (isDouble(kRight, r, c)) e = e - dir * half(kRight, r, c);
    }
    addLine(s, e, propRow, propColumn, propType, edge, r, c);
  }

  QeGePoint3d addRowTopAndLeftGridLines(int r, const QeGePoint3d& cursor) {
    for (int c = 0; c < m_columns; ++c) {
      const CellSpan span = spanOf(m_c, r, c);
      if (span.covered) continue;
      const QeGePoint3d corner = cellCorner(cursor, c);
      // A merged cell draws its top edge in one piece per column and its left edge in one piece
      // per row, so each piece can have its own style. A merge of 2 rows and 3 columns gives three
      // top pieces and two left ones; covered cells draw none, which keeps its inside free of
      // lines.
      for (int j = c; j < c + span.columns && j < m_columns; ++j) {
        const QeGePoint3d start = corner + m_frame.dir * columnsWidth(m_c, c, j - c);
        // The edge between two rows takes its properties from the upper row's inside horizontal
        // line; only the first row uses its own top line.
        if (r > 0) gridEdge(kTop, r, j, start, m_frame.dir, columnsWidth(m_c, j, 1), r - 1, c, kInsideHorizontal);
        else gridEdge(kTop, r, j, start, m_frame.dir, columnsWidth(m_c, j, 1), 0, c, kTop);
      }
      for (int i = r; i < r + span.rows && i < m_rows; ++i) {
        const QeGePoint3d start = corner + m_frame.rowStep * rowsHeight(m_c, r, i - r);
        gridEdge(kLeft, i, c, start, m_frame.rowStep, rowsHeight(m_c, i, 1), r, c, c == 0 ? kLeft : kInsideVertical);
      }
    }
    // The far end of the row's top edge, where the right border of the table starts.
    return cursor + m_frame.dir * columnsWidth(m_c, 0, m_columns);
  }

  void addRowRightGridLine(int r, const QeGePoint3d& point) {
    if (m_columns == 0) return;
    gridEdge(kRight, r, m_columns - 1, point, m_frame.rowStep, rowsHeight(m_c, r, 1), r, m_columns - 1, kRight);
  }

  // Expects the cursor after drawRow has moved it, so its top corner is already the bottom of row
  // r. A break inside the table ends on an inside horizontal line, the table's last row on its
  // bottom line.
  void addRowBottomGridLines(int r, const QeGePoint3d& cursor) {
    if (r < 0) return;
    for (int c = 0; c < m_columns; ++c)
      gridEdge(kBottom, r, c, cellCorner(cursor, c), m_frame.dir, columnsWidth(m_c, c, 1), r, c,
               r == m_rows - 1 ? kBottom : kInsideHorizontal);
  }

  // Members are initialised in this order: m_t needs m_table, m_c and m_content need m_t, and the
  // two counts need m_c. Moving a declaration would let one be read before it is set.
  QeDbTable& m_table;
  QeDbTableImpl* m_t;
  QeDbTableContentImpl* m_c;
  QeDbTableContent* m_content;
  QeDbBlockTableRecord* m_block;
  int m_rows;
  int m_columns;
  std::vector<QeDbObjectId> m_old;
  std::size_t m_next = 0;
  QeDbTableLayoutGrid m_grid;
  Frame m_frame;
  QeDbObjectId m_defpoints;
  std::vector<QeDbEntityPtr> m_lines;
  std::vector<QeDbObjectId> m_insertedBefore;
};

}  // namespace

// An index outside the list gives 0, which the caller treats as no height of its own for that
// fragment.
double QeDbTableImpl::breakHeight(int k) const {
  if (k < 0 || k >= static_cast<int>(breakData.heights.size())) return 0.0;
  return breakData.heights[static_cast<std::size_t>(k)].height;
}

// Divides the body rows among fragments and stores for each its position and its first and last
// row; label rows are not part of a range. With breaks switched off it returns at once and leaves
// the earlier ranges as they are.
void QeDbTableImpl::computeBreakFragments(QeDbTable& table, bool relayout) {
  QeDbTableBreakData& b = breakData;
  if (!(b.options & 0x1)) return;
  // The layout serves only to bring row heights and column widths up to date, so the grid is
  // thrown away at once together with the blocks it made.
  if (relayout) {
    QeDbTableLayoutGrid grid;
    layoutAllCells(table, grid);
    if (fitRowsAndColumns(table, grid)) {
      discardLayout(grid);
      layoutAllCells(table, grid);
    }
    discardLayout(grid);
  }
  const QeDbTableContentImpl* c = contentImpl();
  const Frame frame = frameOf(table, this);
  const double totalWidth = columnsWidth(c, 0, c->numColumns());
  b.rowRanges.clear();

  int topLabels = 0, bottomLabels = 0;
  labelRowCounts(topLabels, bottomLabels);
  const int start = topLabels, end = c->numRows() - bottomLabels;
  const double labels = rowsHeight(c, 0, topLabels) + rowsHeight(c, end, bottomLabels);
  bool hasLabels = std::fabs(labels) > kTiny;
  double maxHeight = breakHeight(0);

  QeGePoint3d origin(0.0, 0.0, 0.0);
  double accumulated = labels;
  int first = start, count = 0, l = start;
  while (l < end) {
    // Rows tied together by merges move as one group, l to m, so a break never cuts through them.
    // The upper bound keeps label rows out of the group, and the lower bound makes sure the loop
    // moves on.
    const int m = std::max(l, std::min(static_cast<int>(table.lastRowOfMergeGroup(l)), end - 1));
    const double group = rowsHeight(c, l, m - l + 1);
    accumulated += group;
    // Without labels, with seven rows of height 3 and a maximum of 10: rows 0 to 2 add up to 9,
    // row 3 makes 12 and starts a new fragment, row 6 starts another. The ranges are 0 to 2, 3 to
    // 5 and 6 to 6.
    if (accumulated - maxHeight > kTiny) {
      if (hasLabels) {
        hasLabels = false;
      } else {
        ++count;
        // A first row that is too tall by itself stays where it is, as a break before it would
        // leave a fragment without rows.
        if (l != 0) {
          b.rowRanges.push_back({origin, first, l - 1});
          first = l;
          switch (b.flowDirection) {
            case 1: origin = origin + frame.dir * (b.spacing + totalWidth); break;
            case 4: origin = origin - frame.dir * (b.spacing + totalWidth); break;
            case 2:
              // The sum already holds the row that did not fit. In the example above with a
              // spacing of 2, 12 less 3 leaves 9, and the next fragment starts 11 further along
              // the row step.
              accumulated -= rowsHeight(c, l, 1);
              origin = origin + frame.rowStep * (b.spacing + accumulated);
              break;
            default: break;
          }
        }
        // The new fragment starts with the repeated labels and the group that did not fit.
        accumulated = labels + group;
        if (b.options & 0x10) {
          const double own = breakHeight(count);
          // Bit 0x10 gives each fragment its own height. A fragment with no entry, or with an
          // entry of zero, uses the first one.
          maxHeight = count < static_cast<int>(b.heights.size()) && std::fabs(own) > kTiny ? own : breakHeight(0);
        }
      }
    }
    l = m + 1;
  }
  // The rows still open form the last range, so there is at least one range even when nothing
  // breaks.
  b.rowRanges.push_back({origin, first, l - 1});
}

bool QeDbTable::drawWorldImpl(QeGiWorldDraw* worldDraw) const {
  checkOpenForRead();
  // A table with an object id draws through its block reference. What follows is for a table
  // without one, whose block hangs on blockDrawable.
  if (!objectId().isNull()) return QeDbBlockReference::drawWorldImpl(worldDraw);
  QeDbTableImpl* t = tableImpl();
  // Built at the first draw, and again once the table's own data changed
  // (no close rebuilds it outside a database).
  if (!t->blockDrawable || t->cellsChanged) const_cast<QeDbTable*>(this)->recomputeTableBlock(true);
  const auto* block = dynamic_cast<const QeGiDrawable*>(t->blockDrawable.get());
  // The rebuild can end without making a block; there is then nothing to draw, and the call still
  // succeeds.
  if (!block) return true;
  QeGiGeometry& geometry = worldDraw->geometry();
  const QeGeMatrix3d m = blockTransform();
  const bool moved = !m.isEqualTo(QeGeMatrix3d());
  if (moved) geometry.pushModelTransformMatrix(m);
  try {
    geometry.draw(block);
  } catch (...) {
    // The transform is popped on the way out of an error too, otherwise whatever is drawn next
    // would be shifted by this table's matrix.
    if (moved) geometry.popModelTransform();
    throw;
  }
  if (moved) geometry.popModelTransform();
  return true;
}

// Returns 0 when nothing needs doing, returns eQeInvalidInput when the database or a proper table
// style is missing, and throws when a block or block table cannot be opened or has the wrong
// class. The style is tested before any block is made or changed.
int QeDbTable::recomputeTableBlock(bool force) {
  if (!force && !isGraphicsModified()) return 0;
  QeDbTableImpl* t = tableImpl();
  QeDbDatabase* db = database();
  t->tableStyleId = t->contentImpl()->tableStyleId;
  // A new table gets its style when it is first closed.
  if (t->tableStyleId.isNull() && isNewObject()) return 0;
  if (!db) return eQeInvalidInput;
  {
    QeDbObjectPtr style;
    if (t->tableStyleId.isNull() || t->tableStyleId.openObject(style, QeDb::kForRead) != 0 ||
        !dynamic_cast<QeDbTableStyle*>(style.get()))
      return eQeInvalidInput;
  }
  checkOpenForWrite();
  t->settleLegacy();
  // The flags are computed afresh each time: a table that runs down (flow direction 0) and has its
  // title suppressed gets 6 + 0x10 + 0x20 = 0x36.
  t->tableValueFlags = 6;
  if (t->content->flowDirection() == 0) t->tableValueFlags |= 0x10;
  if (t->legacyIsTitleSuppressed()) t->tableValueFlags |= 0x20;

  QeSmartPtr<QeDbBlockTableRecord> block;
  // A table with neither a block nor an object id keeps its block in blockDrawable and uses it
  // again at each rebuild, outside the block table.
  if (blockTableRecord().isNull() && objectId().isNull()) {
    if (!t->blockDrawable) {
      block = QeDbBlockTableRecord::createObject();
      block->setName(QeString(u"*T"));
      t->blockDrawable = block;
    }
    block = QeSmartPtr<QeDbBlockTableRecord>(dynamic_cast<QeDbBlockTableRecord*>(t->blockDrawable.get()));
    if (!block) throw QeError(eQeNotThatKindOfClass);
  } else if (blockTableRecord().isNull()) {
    block = QeDbBlockTableRecord::createObject();
    block->setName(QeString(u"*T"));
    QeDbObjectPtr tableObject;
    if (const int rc = db->blockTableId().openObject(tableObject, QeDb::kForWrite)) throw QeError(rc);
    auto* blockTable = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    if (!blockTable) throw QeError(eQeNotThatKindOfClass);
    // The new block joins the block table before it is filled, so that it has an id the table can
    // refer to.
    setBlockTableRecord(blockTable->add(block.get()));
    // Built for this table: its first close keeps it.
    t->stateFlags |= QeTableState::kBlockCloned;
  } else {
    QeDbObjectPtr object;
    if (const int rc = blockTableRecord().openObject(object, QeDb::kForWrite)) throw QeError(rc);
    block = QeSmartPtr<QeDbBlockTableRecord>(dynamic_cast<QeDbBlockTableRecord*>(object.get()));
    if (!block) throw QeError(eQeNotThatKindOfClass);
  }
  Generator(*this, block.get()).run();
  // Both marks are cleared only after the block is complete. If the generator throws, they stay
  // set and the next call builds the block again.
  setGraphicsModified(false);
  t->cellsChanged = false;
  return 0;
}
