// The two forms of a table kept in step: the content from the per-cell
// legacy form (older drawings and every DXF file), and back.

#include <algorithm>
#include <cmath>

#include "database/core/QeDbObjectModel.h"
#include "database/entities/QeDbText.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

namespace {

// Block scales no larger than this in magnitude count as zero in both conversions: one then leaves
// the content's scale alone, the other falls back to 1.0.
constexpr double kTolerance = 1e-10;
// Name of the custom data item that carries the text checksum on each cell the merge loop does not
// skip as covered.
const QeString kChecksumKey(u"ACAD_ROUNDTRIP_2008_CELL_CHECKSUM");

// Legacy edges 1 top, 2 right, 4 bottom, 8 left and the content's grid
// line types they draw with.
constexpr int kLegacyEdges[4] = {QeTableEdge::kTop, QeTableEdge::kRight, QeTableEdge::kBottom, QeTableEdge::kLeft};
// Paired index by index with kLegacyEdges, so both arrays must keep the order top, right, bottom,
// left. Only the right edge changes value (32 here). The order also makes (e + 2) % 4 the opposite
// edge and lets 136 + e be a property id.
constexpr int kContentEdges[4] = {1, 32, 4, 8};

// Holds the table style open for the questions of one conversion.
class StyleHold {
public:
  // Holds may nest: removeSuppressedRowOverrides makes its own inside a conversion that already
  // has one. The constructor then finds heldStyle set and leaves m_own false, so only the
  // outermost hold lets the style go. With a null style id, or one that fails to open or is no
  // table style, nothing is held.
  explicit StyleHold(const QeDbTableImpl* t) : m_table(t) {
    if (t->heldStyle || t->tableStyleId.isNull()) return;
    QeDbObjectPtr opened;
    if (t->tableStyleId.openObject(opened, QeDb::kForRead) != 0) return;
    t->heldStyle = QeDbTableStyle::cast(opened.get());
    m_own = t->heldStyle != nullptr;
  }
  ~StyleHold() {
    if (m_own) m_table->heldStyle = QeDbTableStylePtr();
  }
  // A copy would clear heldStyle a second time, while another holder may still rely on it.
  StyleHold(const StyleHold&) = delete;
  StyleHold& operator=(const StyleHold&) = delete;

private:
  const QeDbTableImpl* m_table;
  bool m_own = false;
};

// A table without a style takes the drawing's. A database that cannot give
// one (no dictionary of table styles to be had) leaves it without, as the
// conversion found it.
void takeDefaultStyle(QeDbTableImpl* t, QeDbDatabase* db) {
  try {
    QeDbTable::setDefaultTableStyle(t, db);
  } catch (const QeError&) {
  }
}

// updateLegacyFromContent compares against the title and header names to work out which rows are
// suppressed, so the spellings must match there. Every row type other than title and header counts
// as data.
const char16_t* rowStyleName(int rowType) {
  switch (rowType) {
    case QeRowType::kRowTypeTitle: return u"_TITLE";
    case QeRowType::kRowTypeHeader: return u"_HEADER";
    default: return u"_DATA";
  }
}

// The bit goes into both override words, the record's own and its content format's, because
// readers such as the rotation test in updateLegacyFromContent accept it from either. hasFormat
// marks the content format as filled.
void setBits(QeCellStyle& record, std::int32_t bit) {
  record.tableOverrides |= bit;
  record.content.overrides |= bit;
  record.content.hasFormat = 1;
}

// Writes colour, lineweight and visibility of one line together and marks all three as overridden.
// A line type the record has no grid format for is passed over without an error.
void setGrid(QeCellStyle& record, int lineType, const QeCmColor& color, int weight, int visibility) {
  QeGridFormat* g = record.gridFormat(lineType);
  if (!g) return;
  g->color = color;
  g->lineWeight = weight;
  g->visibility = visibility;
  g->overrides |= QeGridOverride::kColor | QeGridOverride::kLineWeight | QeGridOverride::kVisibility;
  g->hasData = true;
}

// An item with the same key is overwritten in place, so converting the same table again does not
// pile up duplicates.
void setCustomData(QeLinkedTableCell& cell, const QeString& key, double value) {
  for (QeCustomDataItem& item : cell.customDataItems)
    if (item.key == key) {
      item.value = QeValue(value);
      return;
    }
  cell.customDataItems.push_back({key, QeValue(value)});
}

// Each cell a merge covers, mapped to the merge's top-left cell: one pass
// over the legacy array instead of a search from every cell.
class MergeMap {
public:
  // A merge of height 2 and width 3 at row 1, column 2 of a five-column table fills rows 1 to 2
  // and columns 2 to 4 with 1 * 5 + 2 = 7. rangeOf turns 7 back into row 7 / 5 = 1 and column 7 %
  // 5 = 2.
  MergeMap(const QeDbTableImpl& t, int rows, int columns) : m_columns(columns) {
    for (int i = 0; i < rows; ++i)
      for (int j = 0; j < columns; ++j) {
        const QeDbTableCell* cell = t.legacyCell(i, j);
        if (!cell || (cell->mergedWidth <= 1 && cell->mergedHeight <= 1)) continue;
        // Allocated at the first merge found. A table without merges keeps the vector empty, which
        // rangeOf takes as its quick answer.
        if (m_owner.empty()) m_owner.assign(static_cast<std::size_t>(rows) * columns, -1);
        // Sizes come from the cell and may reach past the table, so the fill is clipped to the
        // last row and column to stay inside m_owner. A size of 0 counts as 1.
        const int bottom = std::min(rows - 1, i + std::max(cell->mergedHeight, 1) - 1);
        const int right = std::min(columns - 1, j + std::max(cell->mergedWidth, 1) - 1);
        for (int r = i; r <= bottom; ++r)
          for (int c = j; c <= right; ++c) {
            int& owner = m_owner[static_cast<std::size_t>(r) * columns + c];
            // Where merges overlap, the one whose top-left cell comes first in row order keeps the
            // cell.
            if (owner < 0) owner = i * columns + j;
          }
      }
  }
  // The range of the merge that covers the cell; false for none.
  bool rangeOf(const QeDbTableImpl& t, int row, int column, QeCellRange& range) const {
    if (m_owner.empty()) return false;
    const int owner = m_owner[static_cast<std::size_t>(row) * m_columns + column];
    if (owner < 0) return false;
    const int top = owner / m_columns, left = owner % m_columns;
    // No null test is needed: an owner is recorded only for a cell that legacyCell returned. That
    // holds as long as the legacy array is not resized while the map is in use.
    const QeDbTableCell* cell = t.legacyCell(top, left);
    range = {top, left, top + std::max(cell->mergedHeight, 1) - 1, left + std::max(cell->mergedWidth, 1) - 1};
    return true;
  }

private:
  int m_columns;
  std::vector<int> m_owner;
};

// The anonymous blocks through which the table's own block shows its cells
// of several contents, in the order it holds them: each with the blocks it
// references and the texts it holds, to be matched with a cell's contents.
struct SeveralContentsBlock {
  QeDbObjectId id;
  std::vector<QeDbObjectId> blocks;
  int texts = 0;
  bool taken = false;
};

// Walks two levels: the references in the table's own block, then the entities of each anonymous
// block they show. Whatever cannot be opened is passed over, and a table whose block cannot be
// opened yields an empty list, so its cells fall back to their first content.
std::vector<SeveralContentsBlock> severalContentsBlocks(const QeDbTable& table) {
  std::vector<SeveralContentsBlock> out;
  QeDbObjectPtr opened;
  if (table.blockTableRecord().openObject(opened, QeDb::kForRead) != 0) return out;
  auto* tableBlock = dynamic_cast<QeDbBlockTableRecord*>(opened.get());
  if (!tableBlock) return out;
  for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(tableBlock); !e->done(); e->step()) {
    QeDbObjectPtr entity;
    if (e->objectId().openObject(entity, QeDb::kForRead) != 0) continue;
    auto* reference = dynamic_cast<QeDbBlockReference*>(entity.get());
    // Another table in the block is a block reference too, but it does not stand for a cell of
    // several contents.
    if (!reference || dynamic_cast<QeDbTable*>(reference)) continue;
    QeDbObjectPtr inner;
    if (reference->blockTableRecord().openObject(inner, QeDb::kForRead) != 0) continue;
    auto* block = dynamic_cast<QeDbBlockTableRecord*>(inner.get());
    if (!block || !qedbblock::isAnonymous(block)) continue;
    SeveralContentsBlock found;
    found.id = reference->blockTableRecord();
    for (QeDbBlockEntityIteratorPtr k = qedbblock::makeIterator(block); !k->done(); k->step()) {
      QeDbObjectPtr part;
      if (k->objectId().openObject(part, QeDb::kForRead) != 0) continue;
      if (auto* nested = dynamic_cast<QeDbBlockReference*>(part.get()))
        found.blocks.push_back(nested->blockTableRecord());
      else if (dynamic_cast<QeDbMText*>(part.get()) || dynamic_cast<QeDbText*>(part.get()))
        ++found.texts;
    }
    out.push_back(std::move(found));
  }
  return out;
}

// The first block not yet taken that holds the cell's block contents in
// their order and one text for each content that shows text.
QeDbObjectId takeSeveralContentsBlock(std::vector<SeveralContentsBlock>& blocks, const QeLinkedTableCell& cell) {
  std::vector<QeDbObjectId> wanted;
  int texts = 0;
  for (const QeCellContent& content : cell.contents) {
    if (content.kind == kCellContentBlock) {
      // A content without a block id is left out of the wanted list. A field counts as a text
      // below even when its value is empty, whereas a plain value counts only if it shows
      // something.
      if (!content.objectId.isNull()) wanted.push_back(content.objectId);
    } else if (content.kind == kCellContentField || !content.value.toString().isEmpty()) {
      ++texts;
    }
  }
  for (SeveralContentsBlock& block : blocks)
    if (!block.taken && block.blocks == wanted && block.texts == texts) {
      // Two cells with equal contents would otherwise both get the first block. Marking it makes
      // the second cell take the next match, which relies on cells being asked in the order the
      // blocks were placed.
      block.taken = true;
      return block.id;
    }
  return QeDbObjectId();
}

}  // namespace

// Rebuilds the four table-level masks from the property list, then the bits of each cell. In the
// masks a bit is the id's distance from the start of its range: id 103 gives bit 3 of the
// visibility mask, id 8 gives bit 7 of overrideFlags.
void QeDbTableImpl::recomputeOverrideFlags() {
  settleLegacy();
  overrideFlags = gridColorOverrideFlags = gridLineWeightOverrideFlags = gridVisibilityOverrideFlags = 0;
  // Must come before the loop, so that overrides dropped with a suppressed row leave no bit
  // behind.
  removeSuppressedRowOverrides();
  // Only the four ranges of table-level ids have a bit; anything else read
  // from a file is kept but marks nothing (id 0 would give bit 31).
  for (const QeDbTableProperty& p : properties) {
    const int id = p.id;
    if (id >= 100 && id <= 117)
      gridVisibilityOverrideFlags |= 1 << (id - 100);
    else if (id >= 70 && id <= 87)
      gridLineWeightOverrideFlags |= 1 << (id - 70);
    else if (id >= 40 && id <= 57)
      gridColorOverrideFlags |= 1 << (id - 40);
    else if (id >= 1 && id <= 26)
      overrideFlags |= 1 << (id - 1);
  }
  // Zeroes each cell's overrideFlags before adding what its neighbours give, so the cells' own
  // bits can only be added after it. It throws eQeInvalidIndex when there are no cells.
  recomputeEdgeOverrideBits();
  for (std::uint32_t i = 0; i < numRows && i < cells.size(); ++i)
    for (std::uint32_t j = 0; j < numColumns && j < cells[i].size(); ++j) cells[i][j].addOverrideBits();
}

// Slots are 0 title, 1 header and 2 data. Overrides of a row kind the table does not show are
// erased from the property list itself, not merely left unmarked.
void QeDbTableImpl::removeSuppressedRowOverrides() {
  settleLegacy();
  StyleHold hold(this);
  const auto dropRow = [this](int slot) {
    // Runs from the end backwards. erase returns the element after the removed one, and the next
    // --it steps from there to the one before it, so nothing is skipped.
    for (auto it = properties.end(); it != properties.begin();) {
      --it;
      const int id = it->id;
      // Single-valued ids 6 to 26 cycle through the three row kinds: id 10 gives (10 - 6) % 3 = 1,
      // a header property.
      const bool single = id >= 6 && id <= 26 && (id - 6) % 3 == slot;
      // Grid ids come in runs of six lines per row kind: id 53 gives (53 - 40) / 6 = 2, a data
      // line.
      const bool grid = (id >= 40 && id <= 57 && (id - 40) / 6 == slot) ||
                        (id >= 70 && id <= 87 && (id - 70) / 6 == slot) ||
                        (id >= 100 && id <= 117 && (id - 100) / 6 == slot);
      if (single || grid) it = properties.erase(it);
    }
  };
  const bool title = legacyIsTitleSuppressed();
  const bool header = legacyIsHeaderSuppressed();
  if (title) dropRow(0);
  if (header) dropRow(1);
  // With a title and a header shown, two rows leave none for data.
  if (numRows == 2 && !title && !header) dropRow(2);
}

// Works on edges flagged both in edgeFlags and virtualEdgeFlags: the override for such an edge is
// looked up in the neighbouring cell, under that cell's opposite edge. The bits found are then set
// in this cell as if the property were its own.
void QeDbTableImpl::recomputeEdgeOverrideBits() {
  settleLegacy();
  if (cells.empty()) throw QeError(eQeInvalidIndex);
  // The first row sets the width; cells of longer rows beyond it are left as they are.
  const std::size_t width = cells.front().size();
  for (std::size_t i = 0; i < cells.size(); ++i)
    for (std::size_t j = 0; j < std::min(width, cells[i].size()); ++j) {
      QeDbTableCell& cell = cells[i][j];
      cell.overrideFlags = 0;
      for (int e = 0; e < 4; ++e) {
        const int edge = kLegacyEdges[e];
        if (!(cell.edgeFlags & edge) || !(cell.virtualEdgeFlags & edge)) continue;
        const QeDbTableCell* n = legacyNeighbourCell(static_cast<int>(i), static_cast<int>(j), edge);
        if (!n) continue;
        const int opposite = (e + 2) % 4;
        // Bases are colour 136, lineweight 140 and visibility 144. For a right edge, e is 1 and
        // the opposite 3, so the neighbour is asked for id 139 and a hit sets bit 136 + 1 - 130 =
        // 7 here.
        for (const int base : {136, 140, 144}) {
          QeTableVariant v;
          if (n->getProperty(base + opposite, v)) cell.overrideFlags |= 1 << (base + e - 130);
        }
      }
    }
}

// Drops all former cells, while heights and widths are only resized and may keep old values. The
// caller must set numRows and numColumns first and fill both size arrays afterwards.
void QeDbTableImpl::resetLegacyCells() {
  cells.assign(numRows, std::vector<QeDbTableCell>(numColumns));
  rowHeights.resize(numRows);
  columnWidths.resize(numColumns);
}

// Appends to ids without clearing it. Only table-level properties are listed, not those kept in
// the cells, and the result is true even when there are none.
bool QeDbTableImpl::overrideIds(std::vector<std::int32_t>& ids) const {
  settleLegacy();
  for (const QeDbTableProperty& p : properties) ids.push_back(p.id);
  return true;
}

// Writes the legacy values over the existing content, cell by cell, mostly through the legacy
// getters. Only the first content of a cell is updated. Without a table pointer there is no
// default style to take and no measuring of autofit blocks.
void QeDbTableImpl::updateContentFromLegacy(int codePage, const QeDbTable* table) {
  settleLegacy();
  QeDbTableContentImpl* c = contentImpl();
  if (tableStyleId.isNull() && table) takeDefaultStyle(this, table->database());
  // Has to follow takeDefaultStyle, because a hold made on a null style id holds nothing for the
  // whole conversion.
  StyleHold hold(this);
  const QeDbTableStyleImpl& style = legacyStyle();
  const int rows = static_cast<int>(numRows), columns = static_cast<int>(numColumns);
  // The arrays are indexed unchecked further down, so short ones must be caught here, before any
  // row of the content is written.
  if (rowHeights.size() < numRows || columnWidths.size() < numColumns) throw QeError(eQeInvalidIndex);
  if (cells.size() < numRows) throw QeError(eQeInvalidIndex);
  for (std::uint32_t i = 0; i < numRows; ++i)
    if (cells[i].size() < numColumns) throw QeError(eQeInvalidIndex);
  // A table of no cells has nothing to give.
  if (rows == 0 || columns == 0) return;

  // A table still without a style leaves the content's own style id in place.
  if (!tableStyleId.isNull()) c->tableStyleId = tableStyleId;
  QeCellStyle& tableFormat = c->tableFormat;
  // The same flag is read back as the flow direction in updateLegacyFromContent; the two must stay
  // in step.
  if (legacyFlowDirection() == 1)
    tableFormat.tableFlags |= 0x10000;
  else
    tableFormat.tableFlags &= ~0x10000;
  // Called only on a difference. With equal sizes the present rows and cells are updated in place.
  if (c->numRows() != rows || c->numColumns() != columns) c->setSize(rows, columns);
  const double vertical = legacyVertCellMargin(), horizontal = legacyHorzCellMargin();
  tableFormat.margins[0] = tableFormat.margins[2] = vertical;
  tableFormat.margins[1] = tableFormat.margins[3] = horizontal;
  tableFormat.tableOverrides |=
      QeCellOverride::kMarginTop | QeCellOverride::kMarginBottom | QeCellOverride::kMarginLeft | QeCellOverride::kMarginRight;
  tableFormat.hasMargins = 1;
  for (int i = 0; i < rows; ++i) c->rows[static_cast<std::size_t>(i)].height = rowHeights[static_cast<std::size_t>(i)];
  for (int j = 0; j < columns; ++j)
    c->columns[static_cast<std::size_t>(j)].width = columnWidths[static_cast<std::size_t>(j)];

  const MergeMap merges(*this, rows, columns);
  for (int i = 0; i < rows; ++i) {
    const int rowType = legacyRowType(i);
    QeLinkedTableRow& contentRow = c->rows[static_cast<std::size_t>(i)];
    const int styleIndex = style.cellStyleIndex(QeString(rowStyleName(rowType)));
    // Id 0 stands for no cell style. On the way back it gives an empty name, which counts as
    // neither title nor header.
    contentRow.cellStyleId = styleIndex >= 0 ? style.cellStyles[static_cast<std::size_t>(styleIndex)].id : 0;
    const int rowStyleIndex = style.rowTypeIndex(rowType);
    // The style this row type takes its defaults from, found by type rather than by name. It
    // serves below to tell whether an alignment differs and needs an override.
    const QeCellStyle& rowStyle =
        rowStyleIndex >= 0 ? style.cellStyles[static_cast<std::size_t>(rowStyleIndex)] : style.tableCellStyle;
    for (int j = 0; j < columns; ++j) {
      const QeDbTableCell& cell = cells[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
      QeLinkedTableCell& target = contentRow.cells[static_cast<std::size_t>(j)];
      QeCellRange range;
      const bool inMerge = merges.rangeOf(*this, i, j, range);
      if (cell.isMerged) {
        // A covered cell takes only the merge's outer lines through it.
        if (!inMerge) continue;
        const auto take = [&](int contentEdge, int sourceRow, int sourceColumn, int legacyEdge) {
          setGrid(target.format, contentEdge, legacyCellGridColor(sourceRow, sourceColumn, legacyEdge),
                  legacyCellGridLineWeight(sourceRow, sourceColumn, legacyEdge),
                  legacyCellGridVisibility(sourceRow, sourceColumn, legacyEdge));
        };
        // In a merge over rows 1 to 2 and columns 2 to 4, cell (2, 4) takes the bottom and right
        // lines, while cell (2, 3) takes only the bottom one. Inner lines are not written.
        if (i == range.topRow) take(1, range.topRow, range.leftColumn, QeTableEdge::kTop);
        if (i == range.bottomRow) take(4, range.topRow, range.leftColumn, QeTableEdge::kBottom);
        if (j == range.leftColumn) take(8, range.topRow, range.leftColumn, QeTableEdge::kLeft);
        if (j == range.rightColumn) take(32, range.topRow, range.rightColumn, QeTableEdge::kRight);
        continue;
      }
      // A fresh cell may have no content yet, and front() on an empty vector is undefined.
      if (target.contents.empty()) target.contents.emplace_back();
      QeCellContent& content = target.contents.front();
      // Stays 0 for block cells; the item is written for them as well.
      double checksum = 0.0;
      if (cell.cellType == kTableTextCell) {
        // The text is the cell's own (UTF-16); only the checksum goes
        // through the drawing's code page, as older releases computed it.
        const QeString text = cell.valueText();
        checksum = qedbTableTextChecksum(text, codePage);
        // An object id on a text cell means its text comes from a field, so the content refers to
        // that object instead of storing the value.
        if (!cell.objectId.isNull()) {
          content.kind = kCellContentField;
          content.objectId = cell.objectId;
        } else {
          content.kind = kCellContentValue;
          content.objectId = QeDbObjectId();
          // An empty text is no value at all, as the content keeps it.
          const bool emptyText = text.isEmpty() && (!cell.value.isValid() || cell.value.dataType() == QeValue::kString);
          if (!emptyText) content.value = cell.value.isValid() ? cell.value : QeValue(text);
        }
        content.format.content.rotation = cell.rotation;
        setBits(content.format, QeCellOverride::kRotation);
        // A cell's override bits are the property id minus 130: 0x10 is bit 4 for text style 134,
        // 0x4 is bit 2 for background 132 and 0x8 is bit 3 for content colour 133.
        if (cell.overrideFlags & 0x10) {
          const QeDbObjectId textStyle = legacyCellTextStyle(i, j);
          if (!textStyle.isNull()) {
            content.format.content.textStyleId = textStyle;
            setBits(content.format, QeCellOverride::kTextStyle);
          }
        }
        content.format.content.textHeight = legacyCellTextHeight(i, j);
        setBits(content.format, QeCellOverride::kTextHeight);
      } else if (cell.cellType == kTableBlockCell) {
        content.kind = kCellContentBlock;
        content.objectId = cell.objectId;
        // Autofit and a fixed scale exclude each other in the flags: the first sets kAutoScale,
        // the second clears it and stores the cell's scale if that is not near zero.
        if (cell.isAutoFit) {
          content.format.content.propertyFlags |= QeCellOverride::kAutoScale;
          content.format.content.overrides |= QeCellOverride::kAutoScale;
        } else {
          content.format.content.propertyFlags &= ~QeCellOverride::kAutoScale;
          content.format.content.overrides &= ~QeCellOverride::kAutoScale;
          if (std::fabs(cell.blockScale) > kTolerance) {
            content.format.content.blockScale = cell.blockScale;
            content.format.tableOverrides |= QeCellOverride::kBlockScale;
            content.format.content.overrides |= QeCellOverride::kBlockScale;
          }
        }
        content.format.content.rotation = cell.rotation;
        setBits(content.format, QeCellOverride::kRotation);
        // Cleared first, so a repeated conversion does not double the values and the index, taken
        // from the current size plus one, starts again at 1. Three attributes get 1, 2 and 3.
        content.attributeValues.clear();
        for (const QeDbTableCellAttribute& a : cell.attributeValues)
          content.attributeValues.push_back(
              {a.text, a.attributeDefinitionId, static_cast<std::uint32_t>(content.attributeValues.size() + 1)});
        if (cell.isAutoFit && table && !cell.objectId.isNull()) {
          // The scale the block shows at in its cell; a block that cannot
          // be measured keeps the content's.
          QeDbTableCellLayout layout;
          try {
            layoutBlockContent(*table, i, j, columnWidths[static_cast<std::size_t>(j)],
                               rowHeights[static_cast<std::size_t>(i)], layout, -1);
            content.format.content.blockScale = layout.scale;
            content.format.tableOverrides |= QeCellOverride::kBlockScale;
            content.format.content.overrides |= QeCellOverride::kBlockScale;
          } catch (const QeError&) {
          }
        }
      }
      const int alignment = legacyCellAlignment(i, j);
      // An alignment equal to the row style's gets no override, so the cell goes on following the
      // style.
      if (alignment != rowStyle.content.alignment) {
        target.format.content.alignment = alignment;
        setBits(target.format, QeCellOverride::kAlignment);
      }
      // Needs both a real colour and the cell's own override bit; a background that merely comes
      // from the style is not copied into the cell.
      if (!legacyCellIsBackgroundColorNone(i, j) && (cell.overrideFlags & 0x4)) {
        target.format.backgroundColor = legacyCellBackgroundColor(i, j);
        target.format.backgroundFill = true;
        setBits(target.format, QeCellOverride::kBackgroundColor);
      }
      if (cell.overrideFlags & 0x8) {
        // Content colour goes into the format of the content, whereas alignment, background and
        // grid lines go into the format of the cell.
        content.format.content.contentColor = legacyCellContentColor(i, j);
        setBits(content.format, QeCellOverride::kContentColor);
      }
      setCustomData(target, kChecksumKey, checksum);
      for (int e = 0; e < 4; ++e)
        setGrid(target.format, kContentEdges[e], legacyCellGridColor(i, j, kLegacyEdges[e]),
                legacyCellGridLineWeight(i, j, kLegacyEdges[e]), legacyCellGridVisibility(i, j, kLegacyEdges[e]));
      // Only the top-left cell registers the merge, so each range is handled once.
      if ((cell.mergedHeight > 1 || cell.mergedWidth > 1) && inMerge && range.topRow == i && range.leftColumn == j) {
        const QeCellRange existing = c->mergedRangeOf(i, j);
        // An equal range is left alone. A different one must go before the new one is added; a
        // negative topRow means the content had none here.
        if (existing != range) {
          if (existing.topRow >= 0) c->removeMergedRange(existing);
          c->appendMergedRange(range);
        }
      }
    }
  }
  ensureTableGeometry();
}

// A copy of the legacy fields, taken so a failed conversion can be undone. A legacy field newly
// written by updateLegacyFromContent has to be added both here and in putBack, or a failure would
// leave it half converted.
QeDbTableLegacyState::QeDbTableLegacyState(const QeDbTableImpl& t)
    : tableStyleId(t.tableStyleId), tableValueFlags(t.tableValueFlags), numColumns(t.numColumns),
      numRows(t.numRows), columnWidths(t.columnWidths), rowHeights(t.rowHeights), overrideFlags(t.overrideFlags),
      gridColor(t.gridColorOverrideFlags), gridWeight(t.gridLineWeightOverrideFlags),
      gridVisibility(t.gridVisibilityOverrideFlags), properties(t.properties), cells(t.cells),
      owedBy(t.legacyOwedBy) {}

void QeDbTableLegacyState::putBack(QeDbTableImpl& t) const {
  t.tableStyleId = tableStyleId;
  t.tableValueFlags = tableValueFlags;
  t.numColumns = numColumns;
  t.numRows = numRows;
  t.columnWidths = columnWidths;
  t.rowHeights = rowHeights;
  t.overrideFlags = overrideFlags;
  t.gridColorOverrideFlags = gridColor;
  t.gridLineWeightOverrideFlags = gridWeight;
  t.gridVisibilityOverrideFlags = gridVisibility;
  t.properties = properties;
  t.cells = cells;
  t.legacyOwedBy = owedBy;
}

// Callers must make sure legacyOwedBy is set, as it is dereferenced here. A QeError does not reach
// them: they go on with the legacy form as it was before the attempt.
void QeDbTableImpl::settleLegacyForm() const {
  // The legacy form is then what the content gives, as if made on load: a
  // cache of the content, made on a table open for read too.
  auto* self = const_cast<QeDbTableImpl*>(this);
  // Taken while legacyOwedBy is still set. The conversion clears it at once, and putBack restores
  // it, so after a failure the form is still owed and can be tried again.
  const QeDbTableLegacyState before(*this);
  try {
    self->updateLegacyFromContent(*legacyOwedBy, false);
  } catch (const QeError&) {
    before.putBack(*self);
  }
}

// Rebuilds the per-cell form from scratch: sizes, suppression, margins, then each cell through the
// table's getters, and last the override bits. Content without rows or columns leaves the legacy
// form untouched.
void QeDbTableImpl::updateLegacyFromContent(const QeDbTable& table, bool forSave) {
  // Cleared before anything else: helpers called below, such as recomputeOverrideFlags, settle the
  // legacy form themselves and would start this conversion over again.
  legacyOwedBy = nullptr;
  QeDbTableContentImpl* c = contentImpl();
  const int contentRows = c->numRows(), contentColumns = c->numColumns();
  if (contentRows == 0 || contentColumns == 0) return;
  if (!c->tableStyleId.isNull())
    tableStyleId = c->tableStyleId;
  else if (tableStyleId.isNull())
    takeDefaultStyle(this, table.database());
  StyleHold hold(this);
  numRows = static_cast<std::uint32_t>(contentRows);
  numColumns = static_cast<std::uint32_t>(contentColumns);
  // When saving a table broken into parts, the per-cell form holds only the first part. With 30
  // rows and a first range ending at row 9, numRows becomes 10. A last row outside the table keeps
  // all rows.
  if (forSave && breakData.options != 0 && !breakData.rowRanges.empty()) {
    const int last = breakData.rowRanges.front().lastRow;
    if (last >= 0 && last < contentRows) numRows = static_cast<std::uint32_t>(last + 1);
  }
  resetLegacyCells();
  setLegacyFlowDirection((c->tableFormat.tableFlags & 0x10000) ? 1 : 0);
  const auto rowStyle = [c](int row) {
    const QeLinkedTableRow& r = c->rows[static_cast<std::size_t>(row)];
    return r.cellStyleId;
  };
  const QeDbTableStyleImpl& style = legacyStyle();
  const auto styleName = [&style](int id) {
    const int index = id ? style.cellStyleIndexById(id) : -1;
    return index >= 0 ? style.cellStyles[static_cast<std::size_t>(index)].name : QeString();
  };
  // Suppression is read from the styles of the first two rows. _HEADER, _DATA suppresses only the
  // title; _TITLE, _DATA only the header; _DATA first suppresses both. A single _TITLE row leaves
  // the header unsuppressed.
  const QeString first = styleName(rowStyle(0));
  if (first != QeString(u"_TITLE")) {
    setLegacyTitleSuppressed(true);
    if (first != QeString(u"_HEADER")) setLegacyHeaderSuppressed(true);
  } else if (numRows > 1 && styleName(rowStyle(1)) != QeString(u"_HEADER")) {
    setLegacyHeaderSuppressed(true);
  }
  setLegacyVertCellMargin(table.margin(-1, -1, 1));
  setLegacyHorzCellMargin(table.margin(-1, -1, 2));
  // Built from the suppression and flow direction set just above, so it must follow them. A
  // suppressed title with flow 0 gives 6 | 0x20 | 0x10 = 0x36.
  tableValueFlags = 6 | (legacyIsTitleSuppressed() ? 0x20 : 0) | (legacyFlowDirection() == 0 ? 0x10 : 0);
  for (std::uint32_t i = 0; i < numRows; ++i) rowHeights[i] = c->rows[i].height;
  for (std::uint32_t j = 0; j < numColumns; ++j) columnWidths[j] = c->columns[j].width;
  // Looked up only when some cell holds several contents.
  std::vector<SeveralContentsBlock> severalBlocks;
  // A flag of its own, since an empty list is also a valid result and must not cause another
  // search for every such cell.
  bool severalLooked = false;
  for (int k = 0; k < static_cast<int>(numRows); ++k)
    for (int l = 0; l < static_cast<int>(numColumns); ++l) {
      QeDbTableCell& cell = cells[static_cast<std::size_t>(k)][static_cast<std::size_t>(l)];
      const QeLinkedTableCell& source = c->rows[static_cast<std::size_t>(k)].cells[static_cast<std::size_t>(l)];
      const QeCellContent* content = source.contents.empty() ? nullptr : &source.contents.front();
      const int kind = content ? content->kind : kCellContentValue;
      // A stored rotation counts only if one of the two override words marks it; otherwise the
      // cell is upright.
      const double rotation =
          content && ((content->format.tableOverrides | content->format.content.overrides) & QeCellOverride::kRotation)
              ? content->format.content.rotation
              : 0.0;
      // A cell of several contents keeps, in the per-cell form, the block
      // that shows them all, at its own scale.
      QeDbObjectId several;
      if (source.contents.size() > 1) {
        if (!severalLooked) severalBlocks = severalContentsBlocks(table);
        severalLooked = true;
        several = takeSeveralContentsBlock(severalBlocks, source);
      }
      // When no block matched, the cell goes on to the branches below and keeps just its first
      // content.
      if (!several.isNull()) {
        cell.cellType = kTableBlockCell;
        cell.isAutoFit = false;
        setLegacyCellBlockTableRecordId(k, l, several, false);
        cell.blockScale = 1.0;
        cell.rotation = 0.0;
      } else if (kind == kCellContentValue || kind == kCellContentField) {
        cell.cellType = kTableTextCell;
        // Cleared for plain values and set again a few lines down for fields, because a non-null
        // id on a text cell means a field.
        cell.objectId = QeDbObjectId();
        if (content && content->value.isValid()) cell.value = content->value;
        cell.rotation = rotation;
        if (kind == kCellContentField && content) cell.objectId = content->objectId;
        const QeDbObjectId textStyle = table.textStyle(k, l);
        if (!textStyle.isNull()) setLegacyCellTextStyle(k, l, textStyle);
        setLegacyCellTextHeight(k, l, table.textHeight(k, l));
      } else if (kind == kCellContentBlock && content && !content->objectId.isNull()) {
        cell.cellType = kTableBlockCell;
        cell.isAutoFit = true;
        setLegacyCellBlockTableRecordId(k, l, content->objectId,
                                        (content->format.content.propertyFlags & QeCellOverride::kAutoScale) != 0);
        // The content's texts fill the places the block gave (the empty
        // places alone would lose the values in older files).
        for (const QeAttributeValueItem& item : content->attributeValues) {
          // Only places that are still empty qualify, so two values for the same definition fill
          // two places instead of overwriting one. A value without a place is appended.
          auto place = std::find_if(cell.attributeValues.begin(), cell.attributeValues.end(),
                                    [&](const QeDbTableCellAttribute& a) {
                                      return a.attributeDefinitionId == item.attributeDefinitionId && a.text.isEmpty();
                                    });
          if (place != cell.attributeValues.end())
            place->text = item.text;
          else
            cell.attributeValues.push_back(
                {item.attributeDefinitionId, static_cast<std::int16_t>(item.index), item.text});
        }
        const std::int32_t words = content->format.tableOverrides | content->format.content.overrides;
        // An unmarked or near-zero scale becomes 1.0.
        cell.blockScale = (words & QeCellOverride::kBlockScale) && std::fabs(content->format.content.blockScale) > kTolerance
                              ? content->format.content.blockScale
                              : 1.0;
        cell.rotation = rotation;
      }
      setLegacyCellAlignment(k, l, table.alignment(k, l));
      setLegacyCellContentColor(k, l, table.contentColor(k, l));
      const QeCmColor background = table.backgroundColor(k, l);
      // No background is a state of its own in the legacy form, so no colour is stored for it.
      if (background.colorMethod() == QeCm::kNone) {
        setLegacyCellBackgroundColorNone(k, l, true);
      } else {
        setLegacyCellBackgroundColorNone(k, l, false);
        setLegacyCellBackgroundColor(k, l, background);
      }
      for (int e = 0; e < 4; ++e) {
        const int g = kContentEdges[e];
        setLegacyCellGrid(k, l, kLegacyEdges[e], table.gridColor(k, l, g), table.gridLineWeight(k, l, g),
                          table.gridVisibility(k, l, g));
      }
      const QeCellRange range = c->mergedRangeOf(k, l);
      // The merge is made once, from its top-left cell. One that reaches below the rows kept for
      // saving is left out, as its lower cells do not exist here.
      if (range.topRow == k && range.leftColumn == l && range.bottomRow < static_cast<int>(numRows))
        legacyMergeCells(range.topRow, range.bottomRow, range.leftColumn, range.rightColumn);
    }
  // Has to be last: the bits are derived from the properties and cells filled above.
  recomputeOverrideFlags();
}

// Newer records only note the table as the one the legacy form is owed by, which puts off the work
// until settleLegacyForm. The address is kept, not a copy, so the table must still exist then. All
// other records are converted to content at once.
void QeDbTableImpl::synchronizeAfterLoad(const QeDbTable& table, int version, int format, int codePage) {
  // The form the record held decides, not the drawing's version alone: a
  // table restored from a proxy filed at an older version holds only the
  // per-cell form, and its content is made from it.
  if (version > QeDbVersion::kAC1021 && format == 0 && contentFromFile)
    legacyOwedBy = &table;
  else
    updateContentFromLegacy(codePage, &table);
  legacyAwaitsRestore = false;
}
