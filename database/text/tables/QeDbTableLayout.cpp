// Cell layout: every cell's content becomes a multiline text or a block
// reference, measured, and placed relative to the cell's origin corner.
// The same measures give the minimum column widths and row heights and
// grow rows and columns that are too small. Nothing is kept between
// regenerations.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "database/core/QeDbDatabase.h"
#include "database/core/QeDbObjectModel.h"
#include "database/core/QeDbSymbolTable.h"
#include "database/entities/QeDbAttribute.h"
#include "database/entities/QeDbAttributeDefinition.h"
#include "database/tables/QeDbBlockTableRecord.h"
#include "database/text/QeDbMText.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableLayoutSupport.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "geometry/QeGeExtents3d.h"
#include "geometry/QeGeMatrix3d.h"
#include "kernel/QeError.h"

namespace qetablelayout {

// Only the top left cell of a merge carries its size; the others are marked covered. With rows 1
// to 2 and columns 0 to 2 merged, cell (1, 0) gives 2 rows and 3 columns, and cell (2, 1) is
// covered.
CellSpan spanOf(const QeDbTableContentImpl* c, int row, int column) {
  CellSpan s;
  if (!c->isCellMerged(row, column)) return s;
  const QeCellRange range = c->mergedRangeOf(row, column);
  if (range.topRow != row || range.leftColumn != column) {
    s.covered = true;
    // Zero counts make rowsHeight and columnsWidth return 0 for a covered cell, so callers may
    // pass the span on without testing it first.
    s.rows = s.columns = 0;
    return s;
  }
  s.rows = range.bottomRow - range.topRow + 1;
  s.columns = range.rightColumn - range.leftColumn + 1;
  return s;
}

// Changes the four bounds in place. Only the two corner cells are looked up: a first corner at (2,
// 2) inside a merge of rows 1 to 2 and columns 2 to 3 moves to (1, 2).
void widenToMerges(const QeDbLinkedTableDataImpl* c, int& minRow, int& minColumn, int& maxRow, int& maxColumn) {
  if (c->isCellMerged(minRow, minColumn)) {
    const QeCellRange range = c->mergedRangeOf(minRow, minColumn);
    minRow = range.topRow;
    minColumn = range.leftColumn;
  }
  if (c->isCellMerged(maxRow, maxColumn)) {
    const QeCellRange range = c->mergedRangeOf(maxRow, maxColumn);
    maxRow = range.bottomRow;
    maxColumn = range.rightColumn;
  }
}

// Rows outside the table add nothing, at either end: first = -1 with count = 3 sums rows 0 and 1.
double rowsHeight(const QeDbTableContentImpl* c, int first, int count) {
  double h = 0.0;
  for (int r = std::max(first, 0); r < first + count && r < c->numRows(); ++r)
    h += c->rows[static_cast<std::size_t>(r)].height;
  return h;
}

double columnsWidth(const QeDbTableContentImpl* c, int first, int count) {
  double w = 0.0;
  for (int k = std::max(first, 0); k < first + count && k < c->numColumns(); ++k)
    w += c->columns[static_cast<std::size_t>(k)].width;
  return w;
}

// Rounds an angle in radians to the nearest quarter turn, as 0 to 3. The remainder of a negative
// number is negative in C++, so 4 is added before the second remainder: -90 degrees gives -1, then
// 3.
int rotationCode(double angle) {
  const double quarter = std::acos(0.0);
  const long turns = std::lround(angle / quarter);
  return static_cast<int>(((turns % 4) + 4) % 4);
}

// A cell that does not exist throws, while an index outside its contents gives null, which the
// layout code treats as an empty cell. The pointer leads into the cell's own vector and ends with
// any change that reallocates it.
const QeCellContent* contentAt(const QeDbTableContentImpl* c, int row, int column, int k) {
  const QeLinkedTableCell* cell = c->cellAt(row, column);
  if (!cell) throw QeError(eQeInvalidInput);
  if (k < 0 || k >= static_cast<int>(cell->contents.size())) return nullptr;
  return &cell->contents[static_cast<std::size_t>(k)];
}

int numContents(const QeDbTableContentImpl* c, int row, int column) {
  const QeLinkedTableCell* cell = c->cellAt(row, column);
  if (!cell) throw QeError(eQeInvalidInput);
  return static_cast<int>(cell->contents.size());
}

// Finds the format first, then tries the value with it, and falls back to a plain form chosen by
// data type. A missing content, a block and a value flagged as having no value all give an empty
// string.
QeString shownText(const QeDbTable& table, int row, int column, int k) {
  const QeDbTableContentImpl* c = table.tableImpl()->contentImpl();
  const QeCellContent* item = contentAt(c, row, column, k);
  if (!item || item->kind == kCellContentBlock) return QeString();
  // The value's own format, else the first place that gives one: the
  // content, the cell, its row, the table, the table style's cell style.
  QeString format = item->value.format();
  // Writes only while no format has been found, so the order of the calls below is the order of
  // precedence. Moving one of them changes which format wins.
  const auto take = [&](const QeCellStyle* s) {
    if (format.isEmpty() && s) format = s->content.valueFormat;
  };
  if (item->hasFormat) take(&item->format);
  take(c->formatAt(row, column, -1));
  take(c->formatAt(row, -1, -1));
  take(&c->tableFormat);
  // The style is opened only when nothing closer to the value gave a format. If it cannot be
  // opened or is of another class, the format stays empty and the plain forms apply.
  if (format.isEmpty() && !c->tableStyleId.isNull()) {
    QeDbObjectPtr style;
    if (c->tableStyleId.openObject(style, QeDb::kForRead) == 0)
      if (auto* tableStyle = dynamic_cast<QeDbTableStyle*>(style.get()))
        take(tableStyle->styleImpl()->cellStyleRecord(table.tableImpl()->content->cellStyle(row, column)));
  }
  const QeValue& value = item->value;
  if (value.flags() & QeValue::kNoValueFlag) return QeString();
  QeString text;
  // A format that fails or produces nothing does not blank the cell; control goes on to the plain
  // forms.
  if (!format.isEmpty() && value.formatWith(format, text) && !text.isEmpty()) return text;
  // Without a format a cell shows numbers and points in their plain form.
  const auto fixed = [](double v) {
    char buffer[64];
    // Six decimals are written, so 2.5 becomes 2.500000.
    std::snprintf(buffer, sizeof buffer, "%f", v);
    return QeString::fromUtf8(buffer);
  };
  switch (value.dataType()) {
    case QeValue::kLong: {
      std::int32_t v = 0;
      if (value.getLong(v)) return QeString::fromUtf8(std::to_string(v));
      break;
    }
    case QeValue::kDouble: return fixed(value.toDouble());
    case QeValue::kPoint:
    case QeValue::kPoint3d: {
      // The point (1, 2) reads "1.000000, 2.000000"; a 3D point adds its z in the same way.
      QeGePoint3d p;
      if (!value.getPoint3d(p)) break;
      QeString out = fixed(p.x);
      out += QeString(u", ");
      out += fixed(p.y);
      if (value.dataType() == QeValue::kPoint3d) {
        out += QeString(u", ");
        out += fixed(p.z);
      }
      return out;
    }
    case QeValue::kDate: {
      std::int64_t seconds = 0;
      std::tm day{};
      if (!value.getDate(seconds)) break;
      const std::time_t when = static_cast<std::time_t>(seconds);
      // The date is broken down in UTC, so the text does not depend on the local time zone. Months
      // count from 0 and years from 1900, hence the corrections below: 0 seconds gives 1/1/1970.
      if (!gmtime_r(&when, &day)) break;
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%d/%d/%d", day.tm_mon + 1, day.tm_mday, day.tm_year + 1900);
      return QeString::fromUtf8(buffer);
    }
    case QeValue::kString: return value.toString();
    default: break;
  }
  // Reached by the remaining data types and by values whose getter failed above. The format may be
  // empty here; the value's own string is the last resort.
  if (value.formatWith(format, text) && !text.isEmpty()) return text;
  return value.toString();
}

}  // namespace qetablelayout

// Strings, unknown types and values flagged as empty are returned as they are. Others go through
// shownText for content 0, so the text matches what the layout shows.
QeString QeDbTableImpl::legacyCellValueText(const QeDbTable& table, int row, int column) const {
  const QeDbTableCell* cell = legacyCell(row, column);
  if (!cell) return QeString();
  const QeValue& value = cell->value;
  const int type = value.dataType();
  if (type == QeValue::kString || type == QeValue::kUnknown || (value.flags() & QeValue::kNoValueFlag))
    return value.toString();
  // shownText throws for a cell that the content does not have, so its presence is tested first.
  if (content && contentImpl()->cellAt(row, column)) {
    // An error while looking up the format is not passed on; the value is then written with its
    // own format.
    try {
      return qetablelayout::shownText(table, row, column, 0);
    } catch (const QeError&) {
    }
  }
  return value.formatTo(value.format());
}

namespace qetablelayout {

// Selects the layout routine for a cell: 0 for no content, 3 for several, otherwise block or text.
// A field counts as text, because only the block kind is singled out.
int layoutCellType(const QeDbTableContentImpl* c, int row, int column) {
  const QeLinkedTableCell* cell = c->cellAt(row, column);
  if (!cell) throw QeError(eQeInvalidInput);
  if (cell->contents.empty()) return 0;
  if (cell->contents.size() > 1) return 3;
  return cell->contents.front().kind == kCellContentBlock ? kTableBlockCell : kTableTextCell;
}

}  // namespace qetablelayout

using namespace qetablelayout;

namespace {

// Sizes and scales at or below this count as zero, which guards the divisions and keeps rounding
// from growing rows and columns.
constexpr double kTiny = 1e-10;

bool isZero(double v) { return std::fabs(v) <= kTiny; }

// Alignments run from 1 to 9, row by row: 6 gives (6 - 1) % 3 = 2, right, and (6 - 1) / 3 = 1,
// middle. Outside that range the results have no meaning, so callers test the range before using
// them.
int horizontalPart(int alignment) { return (alignment - 1) % 3; }  // 0 left, 1 centre, 2 right
int verticalPart(int alignment) { return (alignment - 1) / 3; }    // 0 top, 1 middle, 2 bottom

// The extents' eight corners through a matrix.
QeGeExtents3d transformed(const QeGeExtents3d& e, const QeGeMatrix3d& m) {
  QeGeExtents3d out;
  const QeGePoint3d& a = e.minPoint();
  const QeGePoint3d& b = e.maxPoint();
  // A rotation can make any corner the new minimum or maximum, so two corners would not be enough.
  // The result is again parallel to the axes: a 4 by 2 box turned by 45 degrees needs about 4.24
  // by 4.24.
  for (int i = 0; i < 8; ++i) {
    QeGePoint3d p((i & 1) ? b.x : a.x, (i & 2) ? b.y : a.y, (i & 4) ? b.z : a.z);
    out.addPoint(m * p);
  }
  return out;
}

double extentsWidth(const QeGeExtents3d& e) { return e.maxPoint().x - e.minPoint().x; }
double extentsHeight(const QeGeExtents3d& e) { return e.maxPoint().y - e.minPoint().y; }

}  // namespace

double QeDbTableImpl::horizontalMargins(const QeDbTable& table, int row, int column) const {
  // Margin code 2, the left one, is counted for both sides.
  return 2.0 * table.margin(row, column, 2);
}

double QeDbTableImpl::verticalMargins(const QeDbTable& table, int row, int column) const {
  return 2.0 * table.margin(row, column, 1);
}

// ---------------------------------------------------------------------------
// Text

void QeDbTableImpl::layoutTextContent(const QeDbTable& table, int row, int column, double width, double height,
                                      QeDbTableCellLayout& layout, int contentIndex) const {
  // Works in two modes. With contentIndex -1 it lays out the first content as the whole cell and
  // gives its offset; with an index of 0 or more it only measures that content, and
  // layoutMultipleContents places it later.
  QeDbTablePtr keep(const_cast<QeDbTable*>(&table));
  const QeDbTableContentImpl* c = contentImpl();
  // The top left cell of the merge draws the content. Zero sizes keep a covered cell from
  // influencing the minimum sizes taken over a row or column.
  if (spanOf(c, row, column).covered) {
    layout.hasEntity = false;
    layout.height = layout.width = 0.0;
    return;
  }
  const int k = contentIndex < 0 ? 0 : contentIndex;
  const int r = rotationCode(content->rotation(row, column));
  const QeCellContent* item = contentAt(c, row, column, k);
  const QeString text = item ? shownText(table, row, column, k) : QeString();
  const QeDbObjectId fieldId = item && item->kind == kCellContentField ? item->objectId : QeDbObjectId();
  const double hMargins = horizontalMargins(table, row, column);
  const double vMargins = verticalMargins(table, row, column);
  const bool upright = r == 0 || r == 2;

  // An empty cell draws nothing but still asks for one line, taken as 4/3 of the text height.
  // Height 3 with margins of 1 on each side gives 5 wide and 6 high; after a quarter turn the two
  // swap.
  if (text.isEmpty() && fieldId.isNull()) {
    const double th = item ? content->textHeight(row, column, k) : content->textHeight(row, column);
    layout.width = (upright ? th : th * 4.0 / 3.0) + hMargins;
    layout.height = (upright ? th * 4.0 / 3.0 : th) + vMargins;
    layout.hasEntity = false;
    return;
  }

  QeDbMTextPtr mtext = QeDbMText::createObject();
  if (QeDbDatabase* db = table.database()) mtext->setDatabaseDefaults(db);
  const QeDbObjectId style = content->textStyle(row, column, k);
  if (!style.isNull()) mtext->setTextStyle(style);
  mtext->setTextHeight(content->textHeight(row, column, k));
  mtext->setColor(content->contentColor(row, column, k), true);
  mtext->setRotation(content->rotation(row, column, k));
  mtext->setAttachment(table.alignment(row, column));
  mtext->setFlowDirection(5);
  // Lines run along the cell's height after a quarter turn, so that side limits them.
  // minimumColumnWidth passes a width of 0, which makes the room negative; it becomes 0, the width
  // at which a multiline text does not wrap.
  const double room = upright ? width - hMargins : height - vMargins;
  mtext->setWidth(room > kTiny ? room : 0.0);
  if (fieldId.isNull()) {
    mtext->setContents(text);
  } else {
    QeDbObjectPtr field;
    // A field that cannot be opened, or an object of another class, ends the layout with an
    // exception instead of leaving the cell blank.
    if (const int rc = fieldId.openObject(field, QeDb::kForRead)) throw QeError(rc);
    if (!dynamic_cast<QeDbField*>(field.get())) throw QeError(eQeNotThatKindOfClass);
    mtext->setField(QeString(u"TEXT"), field.get());
  }

  // One content among several: the given width replaces the wrapping width set above, with no
  // margins taken off. After measuring, the box is drawn in to the text's own width, and the extra
  // 0.1 keeps rounding from breaking a line again.
  if (contentIndex != -1) {
    mtext->setWidth(width > kTiny ? width : 0.0);
    layout.height = mtext->measuredHeight();
    layout.width = mtext->measuredWidth();
    mtext->setWidth(layout.width + 0.1);
    layout.entity = mtext;
    layout.hasEntity = true;
    return;
  }

  const double ah = mtext->measuredHeight();
  const double th = table.textHeight(row, column);
  // Across the lines the cell needs the measured height; along them it asks for only one text
  // height, because the text can wrap. With text height 3 and margins of 2 in all, an upright cell
  // reports width 5 however long its text is.
  if (upright) {
    layout.height = ah + vMargins;
    layout.width = th + hMargins;
  } else {
    layout.width = ah + hMargins;
    layout.height = th + vMargins;
  }
  const double w = width, h = height;
  const double mL = table.margin(row, column, 2), mT = table.margin(row, column, 1);
  const bool up = content->flowDirection() == 1;
  const int alignment = table.alignment(row, column);
  const int hp = horizontalPart(alignment), vp = verticalPart(alignment);
  // Along the rows: top / middle / bottom of the cell as the flow places it.
  const auto yOf = [&](int part) {
    // The origin is the cell's bottom edge when the flow goes up and its top edge otherwise. With
    // height 10 and margin 1, the top part lies at 9 or -1 and the bottom part at 1 or -9.
    if (part == 0) return up ? h - mT : -mT;
    if (part == 1) return up ? 0.5 * h : -0.5 * h;
    return up ? mT : mT - h;
  };
  const auto xOf = [&](int part) { return part == 0 ? mL : part == 1 ? 0.5 * w : w - mL; };
  double x = 0.0, y = 0.0;
  if (alignment >= 1 && alignment <= 9) {
    // The offset is where the text's attachment point goes, and that corner turns with the text.
    // At one quarter turn a top left text starts at the cell's bottom left and reads upwards: x
    // uses the vertical part, and y the reversed horizontal part.
    switch (r) {
      case 0: x = xOf(hp); y = yOf(vp); break;
      case 1: x = xOf(vp); y = yOf(2 - hp); break;
      case 2: x = xOf(2 - hp); y = yOf(2 - vp); break;
      case 3: x = xOf(2 - vp); y = yOf(hp); break;
    }
  }
  layout.hasEntity = true;
  layout.entity = mtext;
  layout.offset = QeGePoint3d(x, y, 0.0);
}

// ---------------------------------------------------------------------------
// Blocks

void QeDbTableImpl::layoutBlockContent(const QeDbTable& table, int row, int column, double width, double height,
                                       QeDbTableCellLayout& layout, int contentIndex) const {
  // As for text, contentIndex -1 fits the block to the cell and gives its offset, while an index
  // of 0 or more gives sizes for layoutMultipleContents to work with.
  QeDbTablePtr keep(const_cast<QeDbTable*>(&table));
  const QeDbTableContentImpl* c = contentImpl();
  const int k = contentIndex < 0 ? 0 : contentIndex;
  const QeCellContent* item = contentAt(c, row, column, k);
  const QeDbObjectId blockId = item ? item->objectId : QeDbObjectId();
  if (blockId.isNull()) {
    layout.height = layout.width = 0.0;
    return;
  }
  QeSmartPtr<QeDbBlockReference> reference = QeDbBlockReference::createObject();
  if (QeDbDatabase* db = table.database()) reference->setDatabaseDefaults(db);
  reference->setBlockTableRecord(blockId);
  QeDbObjectPtr recordObject;
  if (const int rc = blockId.openObject(recordObject, QeDb::kForRead)) throw QeError(rc);
  auto* record = dynamic_cast<QeDbBlockTableRecord*>(recordObject.get());
  if (!record) throw QeError(eQeNotThatKindOfClass);

  QeGeExtents3d extents;
  reference->getGeomExtents(extents);
  const QeGePoint3d base = qedbblock::origin(record);
  // The box is measured on the unturned reference, then box and reference are each turned once
  // about the block's base point. Measuring after transformBy would turn the box twice.
  const QeGeMatrix3d rotate = QeGeMatrix3d::rotation(content->rotation(row, column, k), QeGeVector3d::kZAxis, base);
  if (extents.isValidExtents()) extents = transformed(extents, rotate);
  reference->transformBy(rotate);

  for (QeDbBlockEntityIteratorPtr e = qedbblock::makeIterator(record); !e->done(); e->step()) {
    QeDbObjectPtr object;
    if (e->objectId().openObject(object, QeDb::kForRead) != 0) continue;
    if (!dynamic_cast<QeDbAttributeDefinition*>(object.get())) continue;
    auto* definition = static_cast<QeDbAttributeDefinition*>(object.get());
    QeSmartPtr<QeDbAttribute> attribute = QeDbAttribute::createObject();
    // Definitions are stored in the block's own coordinates; the translation moves its base point
    // to the origin.
    attribute->setFromDefinition(definition, QeGeMatrix3d::translation(QeGePoint3d::kOrigin - base));
    // The search does not stop at a match, so the last value given for a definition wins. Without
    // a match the attribute keeps what setFromDefinition gave it.
    for (const QeAttributeValueItem& v : item->attributeValues)
      if (v.attributeDefinitionId == e->objectId()) attribute->setTextString(v.text);
    QeGeExtents3d own;
    // Attribute text can reach beyond the block's geometry, so it widens the box. It is measured
    // before its own transformBy below, which is why the rotation is applied to its extents here.
    if (attribute->getGeomExtents(own) == 0 && own.isValidExtents() && extents.isValidExtents())
      extents.addExt(transformed(own, rotate));
    attribute->transformBy(rotate);
    reference->appendAttribute(attribute.get());
  }

  double s = content->scale(row, column, k);
  const bool autoScale = content->isAutoScale(row, column, k);
  if (contentIndex != -1) {
    layout.height = extentsHeight(extents);
    layout.width = extentsWidth(extents);
    layout.offset = extents.minPoint();
    // A scale of 0 marks the block as still to be scaled, with its size and offset unscaled.
    // measureContents counts such items, and layoutMultipleContents works out the factor once the
    // free room is known.
    if (autoScale) {
      layout.scale = 0.0;
    } else {
      layout.height *= s;
      layout.width *= s;
      layout.offset = QeGePoint3d(layout.offset.x * s, layout.offset.y * s, layout.offset.z * s);
      layout.scale = s;
    }
    layout.hasEntity = true;
    layout.entity = reference;
    return;
  }

  const double hMargins = horizontalMargins(table, row, column);
  const double vMargins = verticalMargins(table, row, column);
  if (autoScale) {
    const double ew = extentsWidth(extents), eh = extentsHeight(extents);
    // Empty extents leave the block at its own size.
    if (ew > kTiny && eh > kTiny) s = std::min((width - hMargins) / ew, (height - vMargins) / eh);
    else s = 1.0;
  }
  // The box has to be scaled before the offset is computed, because the offset is in the cell's
  // units.
  if (extents.isValidExtents()) extents = transformed(extents, QeGeMatrix3d::scaling(s));
  const QeGePoint3d offset = blockOffsetInCell(table, row, column, width, height, extents);
  // A block that adapts to its cell asks for no room; otherwise fitRowsAndColumns would grow the
  // cell for something that was sized from it.
  if (autoScale) {
    layout.height = layout.width = 0.0;
  } else {
    layout.height = vMargins + extentsHeight(extents);
    layout.width = hMargins + extentsWidth(extents);
  }
  layout.hasEntity = true;
  // Scale and offset travel in the record; the reference itself has only been rotated.
  layout.scale = s;
  layout.entity = reference;
  layout.offset = offset;
}

QeGePoint3d QeDbTableImpl::blockOffsetInCell(const QeDbTable& table, int row, int column, double width, double height,
                                             const QeGeExtents3d& extents) const {
  // Gives the shift that brings the box to its aligned place, allowing for a box that does not
  // start at the block's origin. For width 10, margins 1 and a box from x = 1 to 5, left gives 0,
  // centre 2 and right 4. An alignment outside 1 to 9 gives no shift.
  const int alignment = table.alignment(row, column);
  if (alignment < 1 || alignment > 9) return QeGePoint3d(0.0, 0.0, 0.0);
  const bool up = content->flowDirection() == 1;
  const double minX = extents.minPoint().x, minY = extents.minPoint().y;
  const double maxX = extents.maxPoint().x, maxY = extents.maxPoint().y;
  const double m1 = table.margin(row, column, 1), m2 = table.margin(row, column, 2);
  const double m4 = table.margin(row, column, 4), m8 = table.margin(row, column, 8);
  double x = 0.0, y = 0.0;
  switch (horizontalPart(alignment)) {
    case 0: x = m2 - minX; break;
    case 1: x = 0.5 * (width - (maxX - minX)) - minX; break;
    default: x = width - maxX - m8; break;
  }
  switch (verticalPart(alignment)) {
    // The cell spans 0 to height when the flow goes up and -height to 0 otherwise. With height 10,
    // margin 1 and a box from y = 0 to 4, top alignment gives 5 or -5, which puts the box's top at
    // 9 or -1.
    case 0: y = up ? height - (m1 + maxY) : -maxY - m1; break;
    case 1: y = up ? 0.5 * (height - (maxY - minY)) - minY : -(maxY + 0.5 * (height - (maxY - minY))); break;
    default: y = up ? m4 - minY : m4 - minY - height; break;
  }
  return QeGePoint3d(x, y, 0.0);
}

// ---------------------------------------------------------------------------
// Cells of several contents

namespace qetablelayout {

// Measures each content on its own, then works out the room left for the blocks that scale
// themselves. Layout kind 4 stacks the contents, 2 sets them side by side, and any other lets them
// flow and perhaps wrap.
void measureContents(const QeDbTableImpl& t, const QeDbTable& table, int row, int column, double width, double height,
                     ContentMeasure& m) {
  const QeDbTableContentImpl* c = t.contentImpl();
  const int n = numContents(c, row, column);
  const int layoutKind = t.content->contentLayout(row, column);
  m.layoutKind = layoutKind;
  m.spacing = table.margin(row, column, layoutKind == 4 ? 16 : 32);
  m.items.assign(static_cast<std::size_t>(n), QeDbTableCellLayout());
  for (int i = 0; i < n; ++i) {
    QeDbTableCellLayout& item = m.items[static_cast<std::size_t>(i)];
    if (contentAt(c, row, column, i)->kind == kCellContentBlock) {
      t.layoutBlockContent(table, row, column, width, height, item, i);
      // A content that names no block produces no entity and takes no part in the sums or counts.
      if (!item.hasEntity) continue;
      if (isZero(item.scale)) {
        ++m.autoScaled;
      } else {
        m.sumHeight += item.height;
        m.sumWidth += item.width;
      }
    } else {
      const double w = layoutKind == 2 ? width / n : width;
      const double h = layoutKind == 4 ? height / n : height;
      t.layoutTextContent(table, row, column, w, h, item, i);
      if (item.hasEntity) ++m.texts;
    }
  }
  const double mLeft = table.margin(row, column, 2), mTop = table.margin(row, column, 1);
  // Texts are not subtracted from the room but count as sharers of it. Height 20 with three
  // contents, spacing 1, margins 1 and one fixed block of height 4 leaves 20 - 2 - 4 - 2 = 12; one
  // text and one self-scaling block then make it 6 each.
  const auto share = [&](double room) { return m.autoScaled ? room / (m.autoScaled + m.texts) : room; };
  if (layoutKind == 4) {
    m.roomWidth = width - 2.0 * mLeft;
    m.roomHeight = share(height - (n - 1) * m.spacing - m.sumHeight - 2.0 * mTop);
  } else {
    const double room = share(width - (n - 1) * m.spacing - m.sumWidth - 2.0 * mLeft);
    m.roomWidth = room;
    m.roomHeight = height - 2.0 * mTop;
    if (layoutKind != 2) {
      // Flowing contents go one below the other when less than two text heights of width remain:
      // height 3 with room 5 wraps, since 6 > 5. Each then has the full width between the margins.
      m.wraps = 2.0 * table.textHeight(row, column) > room;
      if (m.wraps) m.roomWidth = width - t.horizontalMargins(table, row, column);
    }
  }
}

}  // namespace qetablelayout

void QeDbTableImpl::layoutMultipleContents(const QeDbTable& table, int row, int column, double width, double height,
                                           QeDbTableCellLayout& layout) const {
  // Collects the contents in one anonymous block and returns a single reference to it, so the
  // caller gets one entity with a scale and an offset, as for a block cell.
  QeDbTablePtr keep(const_cast<QeDbTable*>(&table));
  ContentMeasure m;
  measureContents(*this, table, row, column, width, height, m);

  QeSmartPtr<QeDbBlockTableRecord> block = QeDbBlockTableRecord::createObject();
  block->setName(QeString(u"*U"));
  QeDbDatabase* db = table.database();
  QeDbObjectId blockId;
  // Without a database there is no block table to add to; blockId stays null, and the extents are
  // later taken from the block itself.
  if (db) {
    QeDbObjectPtr tableObject;
    if (const int rc = db->blockTableId().openObject(tableObject, QeDb::kForWrite)) throw QeError(rc);
    auto* blockTable = dynamic_cast<QeDbSymbolTable*>(tableObject.get());
    if (!blockTable) throw QeError(eQeNotThatKindOfClass);
    blockId = blockTable->add(block.get());
  }

  const int alignment = table.alignment(row, column);
  // An alignment outside 1 to 9 is treated as top left when the contents are arranged.
  const int hp = (alignment >= 1 && alignment <= 9) ? horizontalPart(alignment) : 0;
  const int vp = (alignment >= 1 && alignment <= 9) ? verticalPart(alignment) : 0;
  const bool vertical = m.layoutKind == 4, horizontal = m.layoutKind == 2;
  const double step = vertical ? table.margin(row, column, 32) : horizontal ? table.margin(row, column, 16)
                                                                            : table.margin(row, column, 32);
  // The first content with an entity sets the reference size, its width when stacked or its height
  // in a row, and later ones are aligned to it; 0 means not set yet. cx and cy are the pen
  // position for the next content.
  double reference = 0.0, cx = 0.0, cy = 0.0;
  for (QeDbTableCellLayout& item : m.items) {
    if (!item.hasEntity) continue;
    const bool isText = dynamic_cast<QeDbMText*>(item.entity.get()) != nullptr;
    if (isText) {
      auto* text = static_cast<QeDbMText*>(item.entity.get());
      double x = 0.0, y = 0.0;
      if (vertical) {
        // x is the text's attachment point, not its left edge. Centred in a stack, a first text of
        // width 4 sits at 2, and later ones also use half of that reference width.
        x = hp == 0 ? 0.0 : hp == 1 ? (reference != 0.0 ? 0.5 * reference : 0.5 * item.width)
                                    : (reference != 0.0 ? reference : item.width);
        y = vp == 0 ? cy : vp == 1 ? cy - 0.5 * item.height : cy - item.height;
      } else {
        x = hp == 0 ? cx : hp == 1 ? cx + 0.5 * item.width : cx + item.width;
        y = vp == 0 ? (reference != 0.0 ? reference : 0.0)
                    : vp == 1 ? (reference != 0.0 ? 0.5 * reference : 0.5 * item.height) : 0.0;
        y += cy;
      }
      text->setLocation(QeGePoint3d(x, y, 0.0));
    } else {
      auto* ref = static_cast<QeDbBlockReference*>(item.entity.get());
      double q = item.scale;
      // Fixed blocks arrive with sizes and offset already scaled; here the same is done for the
      // ones marked 0. In a room of 6 by 3 a 4 by 6 block gets min(1.5, 0.5) = 0.5 and becomes 2
      // by 3. In flow layout only the width decides.
      if (isZero(q)) {
        const bool flow = !vertical && !horizontal;
        q = flow ? (item.width > kTiny ? m.roomWidth / item.width : 1.0)
                 : (item.width > kTiny && item.height > kTiny
                        ? std::min(m.roomWidth / item.width, m.roomHeight / item.height)
                        : 1.0);
        item.offset = QeGePoint3d(item.offset.x * q, item.offset.y * q, item.offset.z * q);
        item.height *= q;
        item.width *= q;
      }
      ref->setScaleFactors(QeGeScale3d(q, q, q));
      const bool stackedLikeVertical = vertical || (!horizontal && m.wraps);
      if (stackedLikeVertical) {
        // The offset holds the lower left corner of the block's box. Adding the height makes it
        // the top edge, which then lands on cy so that the block hangs below the pen.
        item.offset.y += item.height;
        if (vertical && reference != 0.0) {
          if (hp == 1) item.offset.x += 0.5 * item.width - 0.5 * reference;
          if (hp == 2) item.offset.x += item.width - reference;
        }
      } else if (reference != 0.0) {
        // In a row, the block's top or middle is brought level with that of the reference height;
        // bottom alignment needs no correction, as the lower edges already meet.
        if (vp == 0) item.offset.y += item.height - reference;
        if (vp == 1) item.offset.y += 0.5 * item.height - 0.5 * reference;
      }
      // Subtracting the offset cancels the distance between the block's insertion point and its
      // box, so the box, not the insertion point, meets the pen.
      if (vertical) ref->setPosition(QeGePoint3d(-item.offset.x, cy - item.offset.y, -item.offset.z));
      else ref->setPosition(QeGePoint3d(cx - item.offset.x, cy - item.offset.y, -item.offset.z));
    }
    const bool wrapping = !vertical && !horizontal && m.wraps;
    // Set after the first content is placed, so that one is aligned to itself. Wrapped contents
    // have a line each and never set it.
    if (reference == 0.0 && !wrapping) reference = vertical ? item.width : item.height;
    if (vertical || wrapping) cy -= item.height + step;
    else cx += item.width + step;
  }

  for (QeDbTableCellLayout& item : m.items)
    if (item.hasEntity) qedbblock::appendEntity(block.get(), item.entity.get());
  QeSmartPtr<QeDbBlockReference> cellReference = QeDbBlockReference::createObject();
  if (db) cellReference->setDatabaseDefaults(db);
  if (!blockId.isNull()) cellReference->setBlockTableRecord(blockId);
  QeGeExtents3d extents;
  // Measured only after all entities are in the block, since the offset depends on their common
  // box.
  if (blockId.isNull()) qedbblock::getExtents(block.get(), extents);
  else cellReference->getGeomExtents(extents);
  layout.hasEntity = true;
  // Each inner block already carries its own factor, so the cell's reference stays at full size.
  layout.scale = 1.0;
  layout.entity = cellReference;
  layout.offset = blockOffsetInCell(table, row, column, width, height, extents);
}

// ---------------------------------------------------------------------------
// The whole table

void QeDbTableImpl::layoutAllCells(const QeDbTable& table, QeDbTableLayoutGrid& grid) const {
  const QeDbTableContentImpl* c = contentImpl();
  const int rows = c->numRows(), columns = c->numColumns();
  grid.resize(static_cast<std::size_t>(rows));
  // resize keeps entries that are already there, and covered cells are skipped below, so their
  // records stay as the grid held them.
  for (auto& line : grid) line.resize(static_cast<std::size_t>(columns));
  for (int r = 0; r < rows; ++r)
    for (int k = 0; k < columns; ++k) {
      const CellSpan span = spanOf(c, r, k);
      if (span.covered) continue;
      // A merged cell is laid out in the full size of its range, not just that of its first row
      // and column.
      const double h = rowsHeight(c, r, span.rows), w = columnsWidth(c, k, span.columns);
      QeDbTableCellLayout& record = grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
      switch (layoutCellType(c, r, k)) {
        case 0:
        case kTableTextCell: layoutTextContent(table, r, k, w, h, record, -1); break;
        case kTableBlockCell: layoutBlockContent(table, r, k, w, h, record, -1); break;
        default: layoutMultipleContents(table, r, k, w, h, record); break;
      }
    }
}

bool QeDbTableImpl::fitRowsAndColumns(QeDbTable& table, const QeDbTableLayoutGrid& grid) const {
  const QeDbTableContentImpl* c = contentImpl();
  const int rows = c->numRows(), columns = c->numColumns();
  const auto at = [&](int r, int k) -> const QeDbTableCellLayout& {
    // The grid must come from a table of at least this size; a smaller one throws instead of being
    // read past its end.
    if (r >= static_cast<int>(grid.size()) || k >= static_cast<int>(grid[static_cast<std::size_t>(r)].size()))
      throw QeError(eQeInvalidIndex);
    return grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)];
  };
  // One pass along rows (heights), one along columns (widths): each cell
  // not covered asks its span for what it lacks, shared equally.
  const auto pass = [&](bool alongRows) {
    bool grew = false;
    const int outer = alongRows ? rows : columns, inner = alongRows ? columns : rows;
    for (int a = 0; a < outer; ++a)
      for (int b = 0; b < inner; ++b) {
        const int r = alongRows ? a : b, k = alongRows ? b : a;
        const CellSpan span = spanOf(c, r, k);
        if (span.covered) continue;
        const int count = alongRows ? span.rows : span.columns;
        const int last = std::min(a + count, outer);
        const double have = alongRows ? rowsHeight(c, r, count) : columnsWidth(c, k, count);
        const double need = alongRows ? at(r, k).height : at(r, k).width;
        // Rounding alone never grows a size.
        if (need - have <= kTiny) continue;
        // Two merged rows of height 3 that need 10 lack 4, so each grows by 2. Sizes only ever
        // grow here, and the measures in the grid are not updated to match.
        const double share = (need - have) / count;
        for (int i = a; i < last; ++i) {
          if (alongRows) table.setRowHeight(i, table.rowHeight(i) + share);
          else table.setColumnWidth(i, table.columnWidth(i) + share);
        }
        grew = true;
      }
    return grew;
  };
  // Both passes run before their results are combined; written as one || expression, growth in the
  // rows would skip the columns.
  const bool grewRows = pass(true);
  const bool grewColumns = pass(false);
  return grewRows || grewColumns;
}

double QeDbTable::minimumColumnWidth(int column) const {
  checkOpenForRead();
  const QeDbTableImpl* t = tableImpl();
  const QeDbTableContentImpl* c = t->contentImpl();
  const double horz = margin(-1, -1, 2);
  // A column past the end gets an estimate from the table's general text height and margin.
  if (column >= c->numColumns()) return textHeight(-1, -1) + 2.0 * horz;
  double result = 0.0;
  QeDbTableCellLayout record;
  for (int r = 0; r < c->numRows(); ++r) {
    switch (layoutCellType(c, r, column)) {
      case 0:
      // A size of 0 turns wrapping off for upright text, so the result does not depend on the
      // present column width.
      case kTableTextCell: t->layoutTextContent(*this, r, column, 0.0, 0.0, record, -1); break;
      case kTableBlockCell: t->layoutBlockContent(*this, r, column, 0.0, 0.0, record, -1); break;
      // The record is shared by all rows, so a cell of several contents leaves the previous row's
      // width in it. That width is already part of the maximum.
      default: break;
    }
    result = std::max(result, record.width);
    result = std::max(result, 2.0 * horz + t->content->textHeight(r, -1));
  }
  return result;
}

double QeDbTable::minimumRowHeight(int row) const {
  checkOpenForRead();
  const QeDbTableImpl* t = tableImpl();
  const QeDbTableContentImpl* c = t->contentImpl();
  const double vert = margin(-1, -1, 1);
  if (row >= c->numRows()) return textHeight(-1, -1) * 4.0 / 3.0 + 2.0 * vert;
  double result = 0.0;
  for (int k = 0; k < c->numColumns(); ++k) {
    const CellSpan span = spanOf(c, row, k);
    // The present widths are used, unlike in minimumColumnWidth, because the height of a text
    // depends on where its lines wrap.
    const double w = columnsWidth(c, k, span.columns), h = rowsHeight(c, row, span.rows);
    QeDbTableCellLayout record;
    switch (layoutCellType(c, row, k)) {
      case 0:
      case kTableTextCell: t->layoutTextContent(*this, row, k, w, h, record, -1); break;
      case kTableBlockCell: t->layoutBlockContent(*this, row, k, w, h, record, -1); break;
      default: break;
    }
    result = std::max(result, record.height);
  }
  // Even a row that needs nothing keeps room for one line: text height 3 and margin 1 give 2 + 4 =
  // 6.
  return std::max(result, 2.0 * vert + t->content->textHeight(row, -1) * 4.0 / 3.0);
}
