// The look of the table data: resolved getters over the content, cell, row
// and table format records and the table style, setters that store a value
// only where it is an override, inherited row and column insertion and
// the merged-range list.

#include "database/core/QeDbObjectModel.h"
#include "database/text/fields/QeDbField.h"
#include "database/text/tables/QeDbTableContent.h"
#include "database/text/tables/QeTableFormatResolver.h"
#include "kernel/QeError.h"

namespace {

// These are the single-bit grid types in the order eachGrid walks them. A mask of 5 therefore
// edits type 1 and then type 4, and mask bits that match no entry are ignored.
constexpr int kGridTypes[kQeGridSlots] = {1, 2, 4, 8, 16, 32};

// Negative indexes address wider records: (r, -1) is a row, (-1, c) a column and (-1, -1) the
// whole table. Only a pair with both indexes at 0 or above names a cell.
bool isCell(int row, int column) { return row >= 0 && column >= 0; }

// The format of a cell may not change while its state locks it.
bool formatEditable(const QeLinkedTableCell* cell) {
  // A null cell counts as not editable, so callers that want a different error for a missing cell
  // must test for it before asking this.
  return cell && !(cell->state & (kCellStateFormatLocked | kCellStateFormatReadOnly));
}

// Record (row, column, index) for a setter: eQeInvalidInput when missing,
// eQeIsWriteProtected for a cell whose format is locked.
QeCellStyle& editableRecord(QeDbLinkedTableDataImpl* d, int row, int column, int index) {
  QeCellStyle* r = d->formatAt(row, column, index);
  // The missing-record test comes first, so a bad address reports eQeInvalidInput and not the lock
  // error that formatEditable would lead to for a null cell.
  if (!r) throw QeError(eQeInvalidInput);
  // Locks are cell state, so row, column and table records skip this test. Without the isCell
  // guard, an address with no cell would be refused as write protected.
  if (isCell(row, column) && !formatEditable(d->cellAt(row, column))) throw QeError(eQeIsWriteProtected);
  return *r;
}

// Content k of an editable cell; eQeInvalidInput when the cell or content is missing.
QeCellContent& editableContent(QeDbLinkedTableDataImpl* d, int row, int column, int k) {
  QeLinkedTableCell* cell = d->cellAt(row, column);
  // The negative test must precede the cast to size_t below. The count is tested before the lock,
  // so content 0 of an empty locked cell gives eQeInvalidInput.
  if (!cell || k < 0 || k >= static_cast<int>(cell->contents.size())) throw QeError(eQeInvalidInput);
  if (!formatEditable(cell)) throw QeError(eQeIsWriteProtected);
  // The reference points into the contents vector, so a caller must not add or remove contents
  // while it still uses it.
  return cell->contents[static_cast<std::size_t>(k)];
}

// A record keeps two override words, its own tableOverrides and the one inside its content format,
// and the same bit has the same meaning in both. Setters that use this pair of helpers keep the
// two words in step.
void setBoth(QeCellStyle& r, std::int32_t bit) {
  r.tableOverrides |= bit;
  r.content.overrides |= bit;
}
void clearBoth(QeCellStyle& r, std::int32_t bit) {
  r.tableOverrides &= ~bit;
  r.content.overrides &= ~bit;
}

// The setters that fall back to inheritance: a column or the table stores
// the value without an override; a row drops its override when its cell
// style already gives the value; a cell drops it when its row resolves to
// the value.
template <class T, class Field, class RowAnswer>
void setInherited(QeDbLinkedTableDataImpl* d, int row, int column, int index, std::int32_t bit, const T& value,
                  Field field, RowAnswer rowAnswer) {
  // Example for a cell: if row 3 resolves to alignment 5, setting cell (3, 2) to 5 only clears the
  // cell's override bits, while setting it to 4 stores 4 and sets them. The field accessor must
  // work on const and mutable records, as it reads the style record and also writes to this one.
  QeCellStyle* r = d->formatAt(row, column, index);
  if (!r) throw QeError(eQeInvalidInput);
  // This branch covers columns as well as the whole table, because both are addressed with row -1.
  // No override bit is set or cleared here.
  if (row == -1) {
    field(*r) = value;
    r->content.hasFormat = 1;
    return;
  }
  bool inherited = false;
  if (column == -1) {
    // Without a style record there is nothing to inherit from, so inherited stays false and the
    // row stores the value as an override.
    if (const QeCellStyle* s = QeTableFormatResolver(d, row, -1).styleRecord(false)) inherited = field(*s) == value;
  } else {
    if (!formatEditable(d->cellAt(row, column))) throw QeError(eQeIsWriteProtected);
    // The row's answer is a callback because it is needed for cells alone. It resolves the row
    // through the public getter, so it includes whatever the row itself inherits.
    inherited = rowAnswer() == value;
  }
  if (inherited) {
    // The field keeps its former value here and only the bits go. A stored value therefore counts
    // only together with its override bit.
    clearBoth(*r, bit);
    return;
  }
  setBoth(*r, bit);
  field(*r) = value;
  r->content.hasFormat = 1;
}

// Grid line type t of record (row, column, -1) for each type in the mask,
// in type order; stops at a record or type that does not exist.
template <class Edit>
void eachGrid(QeDbLinkedTableDataImpl* d, int row, int column, int types, Edit edit) {
  // A missing record ends the call silently, so the grid setters built on this do not throw for a
  // bad address, unlike those that use editableRecord.
  QeCellStyle* r = d->formatAt(row, column, -1);
  if (!r) return;
  for (int type : kGridTypes) {
    if (!(types & type)) continue;
    QeGridFormat* g = r->gridFormat(type);
    // Types already handled keep their edit when a later one has no grid format, so a mask can be
    // applied in part.
    if (!g) return;
    edit(*g);
    // This is set after each edit, whatever the edit did. removeAllOverrides is the counterpart
    // that resets it.
    g->hasData = true;
  }
}

// Writes one field of each selected grid line through a member pointer and marks it with the bit
// that belongs to that field. The caller must pass a matching bit and field, as nothing here ties
// them together.
template <class T>
void setGridField(QeDbLinkedTableDataImpl* d, int row, int column, int types, std::int32_t bit, T QeGridFormat::*field,
                  const T& value) {
  eachGrid(d, row, column, types, [&](QeGridFormat& g) {
    g.*field = value;
    g.overrides |= bit;
  });
}

// Read counterpart of setGridField. It takes one grid type, not a mask, and leaves the inheritance
// order to the resolver; the fallback is handed on for the case where no record supplies the
// value.
template <class T>
T resolvedGrid(const QeDbLinkedTableDataImpl* d, int row, int column, int type, std::int32_t bit,
               T QeGridFormat::*field, T fallback) {
  return QeTableFormatResolver(d, row, column)
      .resolveGrid<T>(type, bit, [field](const QeGridFormat& g) { return g.*field; }, fallback);
}

// A cell made as a copy of another's look: one empty value content per
// source content with its format, the cell's format and cell style; no
// values, fields, blocks, states or custom data.
void inheritCell(const QeLinkedTableCell& from, QeLinkedTableCell& to) {
  // Contents are appended, so the target is expected to be a newly inserted, empty cell. Source
  // and target must also be different objects, since adding to the vector being walked would
  // invalidate the loop; both callers pass a copy of the source.
  for (const QeCellContent& content : from.contents) {
    QeCellContent copy;
    copy.kind = kCellContentValue;
    copy.format = content.format;
    to.contents.push_back(copy);
  }
  to.format = from.format;
  to.cellStyleId = from.cellStyleId;
}

}  // namespace

// ---------------------------------------------------------------------------
// Inherited insertion

int QeDbFormattedTableData::insertRowsAndInherit(int index, int inheritFrom, int count) {
  if (count < 1) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeDbLinkedTableDataImpl* d = tableDataImpl();
  // From here on indexes count in the enlarged table, including inheritFrom and the bound it is
  // checked against. After two rows are inserted at 3, the row that used to be 3 has to be named
  // as 5.
  const int first = d->insertRows(index, count);
  // With -1 the new rows stay plain. Naming the first new row has the same result, as it has no
  // look to pass on.
  if (inheritFrom == -1 || inheritFrom == first) return first;
  if (inheritFrom < 0 || inheritFrom >= d->numRows()) throw QeError(eQeInvalidInput);
  // Taken by value so that the source stays unchanged while the targets are filled, even if
  // inheritFrom lies among the new rows.
  const QeLinkedTableRow source = d->rows[static_cast<std::size_t>(inheritFrom)];
  for (int j = first; j < first + count; ++j) {
    QeLinkedTableRow& target = d->rows[static_cast<std::size_t>(j)];
    target.height = source.height;
    target.format = source.format;
    target.cellStyleId = source.cellStyleId;
    // The bound on both cell lists allows for rows of different length; surplus cells on either
    // side are left alone.
    for (std::size_t c = 0; c < source.cells.size() && c < target.cells.size(); ++c)
      inheritCell(source.cells[c], target.cells[c]);
  }
  // Repeats in each new row the merges that lie wholly within the source row. If row 5 has columns
  // 1 to 3 merged and rows 2 and 3 are new, the ranges (2, 1)-(2, 3) and (3, 1)-(3, 3) are added
  // and the scan goes on at column 4.
  for (int c = 0; c < d->numColumns();) {
    const QeCellRange range = d->mergedRangeOf(inheritFrom, c);
    // A merge that spans several rows is not repeated, because copies of it would overlap each
    // other or the original.
    if (range.topRow == inheritFrom && range.bottomRow == inheritFrom) {
      for (int j = first; j < first + count; ++j) d->appendMergedRange({j, range.leftColumn, j, range.rightColumn});
      // Jumping past the range keeps it from being found again at its next column and appended
      // twice.
      c = range.rightColumn + 1;
    } else {
      ++c;
    }
  }
  return first;
}

int QeDbFormattedTableData::insertColumnsAndInherit(int index, int inheritFrom, int count) {
  if (count < 1) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeDbLinkedTableDataImpl* d = tableDataImpl();
  // As with rows, inheritFrom is applied after the insertion and so counts in the enlarged table.
  const int first = d->insertColumns(index, count);
  if (inheritFrom == -1 || inheritFrom == first) return first;
  if (inheritFrom < 0 || inheritFrom >= d->numColumns()) throw QeError(eQeInvalidInput);
  // The column records are handled apart from the cells and may be fewer than the columns counted
  // by numColumns, hence the bounds here and in the loop. Without a source record the cells still
  // inherit below.
  if (inheritFrom < static_cast<int>(d->columns.size())) {
    const QeLinkedTableColumn source = d->columns[static_cast<std::size_t>(inheritFrom)];
    for (int j = first; j < first + count && j < static_cast<int>(d->columns.size()); ++j) {
      QeLinkedTableColumn& target = d->columns[static_cast<std::size_t>(j)];
      target.width = source.width;
      target.format = source.format;
      target.cellStyleId = source.cellStyleId;
    }
  }
  for (QeLinkedTableRow& row : d->rows) {
    // A copy, not a reference: inheritCell grows the contents of cells in this same row, and the
    // source must not change during that.
    const QeLinkedTableCell from = row.cells[static_cast<std::size_t>(inheritFrom)];
    for (int j = first; j < first + count; ++j) inheritCell(from, row.cells[static_cast<std::size_t>(j)]);
  }
  // Same scheme as for rows, turned round: only merges one column wide are repeated, once per new
  // column. A merge of rows 1 to 4 in the source column is added for each new column, and the scan
  // resumes at row 5.
  for (int r = 0; r < d->numRows();) {
    const QeCellRange range = d->mergedRangeOf(r, inheritFrom);
    if (range.leftColumn == inheritFrom && range.rightColumn == inheritFrom) {
      for (int j = first; j < first + count; ++j) d->appendMergedRange({range.topRow, j, range.bottomRow, j});
      r = range.bottomRow + 1;
    } else {
      ++r;
    }
  }
  return first;
}

// ---------------------------------------------------------------------------
// Fields and merges

void QeDbFormattedTableData::setFieldId(int row, int column, int k, const QeDbObjectId& fieldId, int option) {
  // The base class stores the id first. Option 1 then also pushes the cell's value format into the
  // field object; with another option the field keeps the format it has.
  QeDbLinkedTableData::setFieldId(row, column, k, fieldId);
  // A null id is still passed to the base call above, but there is no object to open for it.
  if (fieldId.isNull() || option != 1) return;
  QeDbObjectPtr opened = fieldId.openObjectOrThrow(QeDb::kForWrite);
  QeSmartPtr<QeDbField> field = QeDbField::cast(opened.get());
  if (!field) throw QeError(eQeNotThatKindOfClass);
  // The format comes from the cell record, not from content k, so fields in several contents of
  // one cell all receive the same format.
  field->setFormat(tableDataImpl()->cellAt(row, column)->format.content.valueFormat);
}

void QeDbFormattedTableData::setFieldId(int row, int column, const QeDbObjectId& fieldId, int option) {
  setFieldId(row, column, 0, fieldId, option);
}

void QeDbFormattedTableData::merge(const QeCellRange& range) {
  checkOpenForWrite();
  tableDataImpl()->appendMergedRange(range);
}

void QeDbFormattedTableData::unmerge(const QeCellRange& range) {
  checkOpenForWrite();
  tableDataImpl()->removeMergedRange(range);
}

bool QeDbFormattedTableData::isMerged(int row, int column) const {
  checkOpenForRead();
  return tableDataImpl()->isCellMerged(row, column);
}

QeCellRange QeDbFormattedTableData::getMergeRange(int row, int column) const {
  checkOpenForRead();
  return tableDataImpl()->mergedRangeOf(row, column);
}

void QeDbFormattedTableData::reservedFormatOperation1() { throw QeError(eQeNotImplementedYet); }
void QeDbFormattedTableData::reservedFormatOperation2() { throw QeError(eQeNotImplementedYet); }

bool QeDbFormattedTableData::isFormatEditable(int row, int column) const {
  checkOpenForRead();
  return formatEditable(tableDataImpl()->cellAt(row, column));
}

// ---------------------------------------------------------------------------
// Content properties

double QeDbFormattedTableData::rotation(int row, int column, int k) const {
  checkOpenForRead();
  // The content index k is handed to the resolver, and 0.0 is the answer when nothing supplies a
  // rotation.
  return QeTableFormatResolver(tableDataImpl(), row, column)
      .resolve<double>(QeCellOverride::kRotation, [](const QeCellStyle& s) { return s.content.rotation; }, 0.0,
                       false, true, k);
}
double QeDbFormattedTableData::rotation(int row, int column) const { return rotation(row, column, 0); }

void QeDbFormattedTableData::setRotation(int row, int column, int k, double value) {
  checkOpenForWrite();
  QeCellContent& content = editableContent(tableDataImpl(), row, column, k);
  content.format.content.rotation = value;
  // Marked in both words even when the value equals the inherited one; setRotation makes no
  // comparison with the row or the style.
  setBoth(content.format, QeCellOverride::kRotation);
}
void QeDbFormattedTableData::setRotation(int row, int column, double value) {
  checkOpenForWrite();
  // This form also accepts row, column and table addresses, which the form with a content index
  // rejects because it needs a cell.
  QeCellStyle& r = editableRecord(tableDataImpl(), row, column, 0);
  r.content.rotation = value;
  setBoth(r, QeCellOverride::kRotation);
  r.content.hasFormat = 1;
}

double QeDbFormattedTableData::scale(int row, int column, int k) const {
  checkOpenForRead();
  return QeTableFormatResolver(tableDataImpl(), row, column).scale(k);
}
double QeDbFormattedTableData::scale(int row, int column) const { return scale(row, column, 0); }

void QeDbFormattedTableData::setScale(int row, int column, int k, double value) {
  checkOpenForWrite();
  QeCellContent& content = editableContent(tableDataImpl(), row, column, k);
  content.format.content.blockScale = value;
  // The scale is always stored as an override, with no comparison against an inherited value.
  setBoth(content.format, QeCellOverride::kBlockScale);
}
void QeDbFormattedTableData::setScale(int row, int column, double value) {
  checkOpenForWrite();
  QeCellStyle& r = editableRecord(tableDataImpl(), row, column, 0);
  r.content.blockScale = value;
  setBoth(r, QeCellOverride::kBlockScale);
}

bool QeDbFormattedTableData::isAutoScale(int row, int column, int k) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = tableDataImpl()->cellAt(row, column);
  // A missing cell or content simply answers false here, whereas setAutoScale with the same
  // indexes throws eQeInvalidInput.
  if (!cell || k < 0 || k >= static_cast<int>(cell->contents.size())) return false;
  const QeCellContent& content = cell->contents[static_cast<std::size_t>(k)];
  // The flag counts for block contents only, so a flag left on a content of another kind has no
  // effect.
  return content.kind == kCellContentBlock && (content.format.content.propertyFlags & QeCellOverride::kAutoScale);
}

bool QeDbFormattedTableData::isAutoScale(int row, int column) const {
  checkOpenForRead();
  const QeDbLinkedTableDataImpl* d = tableDataImpl();
  // One constant serves twice: in overrides it says that the record decides the setting, in
  // propertyFlags it holds the setting. This helper also takes a null record, which decides
  // nothing.
  const auto defines = [](const QeCellStyle* r) { return r && (r->content.overrides & QeCellOverride::kAutoScale); };
  const QeCellStyle* r = d->formatAt(row, column, 0);
  // A cell is asked in two steps, first record 0 and then its own record at -1. If record 0 lacks
  // the override bit and record -1 has both the bit and the flag, the answer is true; if neither
  // has the bit, it is false.
  if (!defines(r) && isCell(row, column)) r = d->formatAt(row, column, -1);
  return defines(r) && (r->content.propertyFlags & QeCellOverride::kAutoScale);
}

void QeDbFormattedTableData::setAutoScale(int row, int column, int k, bool on) {
  checkOpenForWrite();
  QeCellContent& content = editableContent(tableDataImpl(), row, column, k);
  // Auto scale applies to blocks alone. The overload without a content index filters out other
  // kinds beforehand and so returns quietly instead of reaching this.
  if (content.kind != kCellContentBlock) throw QeError(eQeInvalidInput);
  QeContentFormat& f = content.format.content;
  if (on) {
    f.propertyFlags |= QeCellOverride::kAutoScale;
    f.overrides |= QeCellOverride::kAutoScale;
  } else {
    // Switching off drops the override too, so no explicit "off" is kept on the content. The
    // getter without a content index then goes on to the cell's own record, which may still say
    // on.
    f.propertyFlags &= ~QeCellOverride::kAutoScale;
    f.overrides &= ~QeCellOverride::kAutoScale;
  }
}

void QeDbFormattedTableData::setAutoScale(int row, int column, bool on) {
  checkOpenForWrite();
  const QeLinkedTableCell* cell = tableDataImpl()->cellAt(row, column);
  // Missing, empty and non-block cells are ignored, but a locked cell with a block in front still
  // raises eQeIsWriteProtected in the call below.
  if (!cell || cell->contents.empty() || cell->contents.front().kind != kCellContentBlock) return;
  setAutoScale(row, column, 0, on);
}

int QeDbFormattedTableData::alignment(int row, int column) const {
  checkOpenForRead();
  return QeTableFormatResolver(tableDataImpl(), row, column)
      .resolve<int>(QeCellOverride::kAlignment, [](const QeCellStyle& s) { return s.content.alignment; }, 1);
}

void QeDbFormattedTableData::setAlignment(int row, int column, int value) {
  checkOpenForWrite();
  // Works on record -1, while the color and text style setters use record 0. For a cell, the value
  // is dropped as an override when the row already resolves to the same alignment.
  setInherited<int>(
      tableDataImpl(), row, column, -1, QeCellOverride::kAlignment, value,
      [](auto& s) -> auto& { return s.content.alignment; }, [&] { return alignment(row, -1); });
}

QeCmColor QeDbFormattedTableData::contentColor(int row, int column, int k) const {
  checkOpenForRead();
  const QeDbLinkedTableDataImpl* d = tableDataImpl();
  if (!d->cellAt(row, column)) throw QeError(eQeInvalidInput);
  // The last argument gives the resolver the answer of the whole cell, worked out only if it is
  // called. That answer has by-block as its own fallback, while the one passed here is none.
  return QeTableFormatResolver(d, row, column)
      .resolveContent<QeCmColor>(
          k, QeCellOverride::kContentColor, [](const QeCellStyle& s) { return s.content.contentColor; },
          QeCmColor(QeCm::kNone), false, true, [&] { return contentColor(row, column); });
}

QeCmColor QeDbFormattedTableData::contentColor(int row, int column) const {
  checkOpenForRead();
  return QeTableFormatResolver(tableDataImpl(), row, column)
      .resolve<QeCmColor>(QeCellOverride::kContentColor, [](const QeCellStyle& s) { return s.content.contentColor; },
                          QeCmColor(QeCm::kByBlock));
}

void QeDbFormattedTableData::setContentColor(int row, int column, int k, const QeCmColor& color) {
  checkOpenForWrite();
  QeCellContent& content = editableContent(tableDataImpl(), row, column, k);
  content.format.content.contentColor = color;
  // Only the content word is marked, not tableOverrides as setBoth would do. cellOverrides reads
  // tableOverrides and so does not report this bit.
  content.format.content.overrides |= QeCellOverride::kContentColor;
}

void QeDbFormattedTableData::setContentColor(int row, int column, const QeCmColor& color) {
  checkOpenForWrite();
  setInherited<QeCmColor>(
      tableDataImpl(), row, column, 0, QeCellOverride::kContentColor, color,
      [](auto& s) -> auto& { return s.content.contentColor; }, [&] { return contentColor(row, -1); });
}

QeDbObjectId QeDbFormattedTableData::textStyle(int row, int column, int k) const {
  checkOpenForRead();
  const QeDbLinkedTableDataImpl* d = tableDataImpl();
  // A missing cell yields a null id here, while contentColor and textHeight with a content index
  // throw eQeInvalidInput.
  if (!d->cellAt(row, column)) return QeDbObjectId();
  const QeTableFormatResolver r(d, row, column);
  const auto field = [](const QeCellStyle& s) { return s.content.textStyleId; };
  // The fallback reads the text style directly from the style record and stays null if there is
  // none, instead of asking the getter for the whole cell as contentColor does.
  return r.resolveContent<QeDbObjectId>(k, QeCellOverride::kTextStyle, field, QeDbObjectId(), false, false, [&] {
    const QeCellStyle* s = r.styleRecord(false);
    return s ? field(*s) : QeDbObjectId();
  });
}

QeDbObjectId QeDbFormattedTableData::textStyle(int row, int column) const {
  checkOpenForRead();
  const QeTableFormatResolver r(tableDataImpl(), row, column);
  // Answers null for an address without a record before any resolving is done.
  if (!r.formatAt(row, column, 0)) return QeDbObjectId();
  return r.resolve<QeDbObjectId>(
      QeCellOverride::kTextStyle, [](const QeCellStyle& s) { return s.content.textStyleId; }, QeDbObjectId(), false,
      false);
}

void QeDbFormattedTableData::setTextStyle(int row, int column, int k, const QeDbObjectId& id) {
  if (id.isNull() || !id.isValid()) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeLinkedTableCell* cell = tableDataImpl()->cellAt(row, column);
  // An empty cell gets its first content so that a text style can be set before any value exists.
  // This happens for k 0 only, and the lock is tested first so that a locked cell does not grow.
  // It must come before editableContent, which rejects a missing content and returns a reference
  // that growth would invalidate.
  if (cell && k == 0 && cell->contents.empty() && formatEditable(cell)) cell->contents.emplace_back();
  QeCellContent& content = editableContent(tableDataImpl(), row, column, k);
  content.format.content.textStyleId = id;
  content.format.content.overrides |= QeCellOverride::kTextStyle;
}

void QeDbFormattedTableData::setTextStyle(int row, int column, const QeDbObjectId& id) {
  if (id.isNull() || !id.isValid()) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  // A row or cell keeps the id as an override only if it differs from what the style record or the
  // row already gives.
  setInherited<QeDbObjectId>(
      tableDataImpl(), row, column, 0, QeCellOverride::kTextStyle, id,
      [](auto& s) -> auto& { return s.content.textStyleId; }, [&] { return textStyle(row, -1); });
}

double QeDbFormattedTableData::textHeight(int row, int column, int k) const {
  checkOpenForRead();
  const QeDbLinkedTableDataImpl* d = tableDataImpl();
  if (!d->cellAt(row, column)) throw QeError(eQeInvalidInput);
  return QeTableFormatResolver(d, row, column)
      .resolveContent<double>(
          k, QeCellOverride::kTextHeight, [](const QeCellStyle& s) { return s.content.textHeight; }, 0.18, true, true,
          [&] { return textHeight(row, column); });
}

double QeDbFormattedTableData::textHeight(int row, int column) const {
  checkOpenForRead();
  return QeTableFormatResolver(tableDataImpl(), row, column)
      .resolve<double>(QeCellOverride::kTextHeight, [](const QeCellStyle& s) { return s.content.textHeight; }, 0.18);
}

void QeDbFormattedTableData::setTextHeight(int row, int column, int k, double value) {
  // Written as a negated comparison so that NaN is refused together with zero and negative
  // heights.
  if (!(value > 0.0)) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeCellContent& content = editableContent(tableDataImpl(), row, column, k);
  content.format.content.textHeight = value;
  content.format.content.overrides |= QeCellOverride::kTextHeight;
}

void QeDbFormattedTableData::setTextHeight(int row, int column, double value) {
  if (!(value > 0.0)) throw QeError(eQeInvalidInput);
  checkOpenForWrite();
  QeCellStyle& r = editableRecord(tableDataImpl(), row, column, 0);
  r.content.textHeight = value;
  // Unlike alignment, color and text style, a height equal to the inherited one is still stored
  // and marked as an override.
  setBoth(r, QeCellOverride::kTextHeight);
  r.content.hasFormat = 1;
}

// A place that does not exist raises eQeInvalidInput here too, as for every other
// property (not eQeIsWriteProtected: nothing is protected there).
QeCmColor QeDbFormattedTableData::backgroundColor(int row, int column) const {
  checkOpenForRead();
  // A place that does not exist answers as a protected one.
  if (!tableDataImpl()->formatAt(row, column, 0)) throw QeError(eQeIsWriteProtected);
  return QeTableFormatResolver(tableDataImpl(), row, column)
      .resolve<QeCmColor>(QeCellOverride::kBackgroundColor, [](const QeCellStyle& s) { return s.backgroundColor; },
                          QeCmColor(QeCm::kNone), true);
}

void QeDbFormattedTableData::setBackgroundColor(int row, int column, const QeCmColor& color) {
  checkOpenForWrite();
  if (!tableDataImpl()->formatAt(row, column, -1)) throw QeError(eQeIsWriteProtected);
  QeCellStyle& r = editableRecord(tableDataImpl(), row, column, -1);
  r.content.hasFormat = 1;
  r.backgroundColor = color;
  // The color method "none" means removal: the override bits are cleared and the fill is switched
  // off, so an inherited background can apply again. Any other color sets both.
  const bool none = color.colorMethod() == QeCm::kNone;
  if (none)
    clearBoth(r, QeCellOverride::kBackgroundColor);
  else
    setBoth(r, QeCellOverride::kBackgroundColor);
  r.backgroundFill = !none;
}

int QeDbFormattedTableData::contentLayout(int row, int column) const {
  checkOpenForRead();
  const QeLinkedTableCell* cell = tableDataImpl()->cellAt(row, column);
  // Read straight from the cell without any inheritance; 1 is the default for a missing cell.
  return cell ? cell->format.contentLayout : 1;
}

void QeDbFormattedTableData::setContentLayout(int row, int column, int value) {
  checkOpenForWrite();
  if (!isCell(row, column)) throw QeError(eQeInvalidInput);
  QeCellStyle& r = editableRecord(tableDataImpl(), row, column, -1);
  r.contentLayout = value;
  // The default 1 is stored but not marked, so going from 2 back to 1 also removes the override.
  // Only the record's own word takes part here, not the content word.
  if (value == 1)
    r.tableOverrides &= ~QeCellOverride::kContentLayout;
  else
    r.tableOverrides |= QeCellOverride::kContentLayout;
}

int QeDbFormattedTableData::flowDirection() const {
  checkOpenForRead();
  const QeCellStyle& t = tableDataImpl()->tableFormat;
  // The table style is not consulted: setFlowDirection writes the flag even when the value matches
  // the style. Flags are ignored until hasFormat is set.
  return t.content.hasFormat && (t.tableFlags & QeCellOverride::kFlowDirection) ? 1 : 0;
}

void QeDbFormattedTableData::setFlowDirection(int value) {
  checkOpenForWrite();
  QeDbLinkedTableDataImpl* d = tableDataImpl();
  QeCellStyle& t = d->tableFormat;
  // The resolver holds the style open while it is used.
  const QeTableFormatResolver resolver(d, -1, -1);
  const QeDbTableStyle* style = resolver.style();
  // The comparison decides only the override bit. With a style direction of 1, setting 1 clears
  // the bit and setting 0 sets it; without a style every value is an override.
  if (style && style->flowDirection() == value)
    t.tableOverrides &= ~QeCellOverride::kFlowDirection;
  else
    t.tableOverrides |= QeCellOverride::kFlowDirection;
  // Needed for the getter, which answers 0 for a table record without hasFormat whatever its flags
  // say.
  t.content.hasFormat = 1;
  // The direction is kept as one bit, so any value other than 0 reads back as 1.
  if (value)
    t.tableFlags |= QeCellOverride::kFlowDirection;
  else
    t.tableFlags &= ~QeCellOverride::kFlowDirection;
}

double QeDbFormattedTableData::margin(int row, int column, int type) const {
  checkOpenForRead();
  return QeTableFormatResolver(tableDataImpl(), row, column).margin(type);
}

void QeDbFormattedTableData::setMargin(int row, int column, int types, double value) {
  checkOpenForWrite();
  QeCellStyle* r = tableDataImpl()->formatAt(row, column, -1);
  if (!r) throw QeError(eQeInvalidInput);
  for (int k = 0; k < kQeMarginSlots; ++k) {
    // Slot k belongs to bit 1 << k of the mask, so types 5 writes slots 0 and 2 and leaves the
    // others as they are. The override bit is a separate one, obtained from marginBit.
    if (!(types & (1 << k))) continue;
    r->margins[k] = value;
    r->tableOverrides |= QeCellStyle::marginBit(1 << k);
  }
  r->hasMargins = 1;
}

// ---------------------------------------------------------------------------
// Grid lines

int QeDbFormattedTableData::gridLineStyle(int row, int column, int type) const {
  checkOpenForRead();
  // This and the getters below differ only in field, override bit and fallback. The type argument
  // has to match the member's declared type, as the member pointer would not bind otherwise.
  return resolvedGrid<std::int32_t>(tableDataImpl(), row, column, type, QeGridOverride::kLineStyle,
                                    &QeGridFormat::lineStyle, 1);
}
int QeDbFormattedTableData::gridLineWeight(int row, int column, int type) const {
  checkOpenForRead();
  return resolvedGrid<std::int32_t>(tableDataImpl(), row, column, type, QeGridOverride::kLineWeight,
                                    &QeGridFormat::lineWeight, -2);
}
QeDbObjectId QeDbFormattedTableData::gridLinetype(int row, int column, int type) const {
  checkOpenForRead();
  return resolvedGrid<QeDbObjectId>(tableDataImpl(), row, column, type, QeGridOverride::kLinetype,
                                    &QeGridFormat::linetypeId, QeDbObjectId());
}
QeCmColor QeDbFormattedTableData::gridColor(int row, int column, int type) const {
  checkOpenForRead();
  return resolvedGrid<QeCmColor>(tableDataImpl(), row, column, type, QeGridOverride::kColor, &QeGridFormat::color,
                                 QeCmColor(QeCm::kByBlock));
}
int QeDbFormattedTableData::gridVisibility(int row, int column, int type) const {
  checkOpenForRead();
  return resolvedGrid<std::int32_t>(tableDataImpl(), row, column, type, QeGridOverride::kVisibility,
                                    &QeGridFormat::visibility, 0);
}
double QeDbFormattedTableData::gridDoubleLineSpacing(int row, int column, int type) const {
  checkOpenForRead();
  return resolvedGrid<double>(tableDataImpl(), row, column, type, QeGridOverride::kDoubleLineSpacing,
                              &QeGridFormat::doubleLineSpacing, 0.045);
}

void QeDbFormattedTableData::setGridLineStyle(int row, int column, int types, int value) {
  checkOpenForWrite();
  // The grid setters store the value and its override bit for every type in the mask, without
  // comparing it to an inherited one.
  setGridField<std::int32_t>(tableDataImpl(), row, column, types, QeGridOverride::kLineStyle, &QeGridFormat::lineStyle,
                             value);
}
void QeDbFormattedTableData::setGridLineWeight(int row, int column, int types, int value) {
  checkOpenForWrite();
  setGridField<std::int32_t>(tableDataImpl(), row, column, types, QeGridOverride::kLineWeight,
                             &QeGridFormat::lineWeight, value);
}
void QeDbFormattedTableData::setGridLinetype(int row, int column, int types, const QeDbObjectId& value) {
  checkOpenForWrite();
  setGridField<QeDbObjectId>(tableDataImpl(), row, column, types, QeGridOverride::kLinetype,
                             &QeGridFormat::linetypeId, value);
}
void QeDbFormattedTableData::setGridColor(int row, int column, int types, const QeCmColor& value) {
  checkOpenForWrite();
  setGridField<QeCmColor>(tableDataImpl(), row, column, types, QeGridOverride::kColor, &QeGridFormat::color, value);
}
void QeDbFormattedTableData::setGridVisibility(int row, int column, int types, int value) {
  checkOpenForWrite();
  setGridField<std::int32_t>(tableDataImpl(), row, column, types, QeGridOverride::kVisibility,
                             &QeGridFormat::visibility, value);
}
void QeDbFormattedTableData::setGridDoubleLineSpacing(int row, int column, int types, double value) {
  checkOpenForWrite();
  setGridField<double>(tableDataImpl(), row, column, types, QeGridOverride::kDoubleLineSpacing,
                       &QeGridFormat::doubleLineSpacing, value);
}

void QeDbFormattedTableData::getGridProperty(int row, int column, int type, QeGridProperty& property) const {
  checkOpenForRead();
  const QeDbLinkedTableDataImpl* d = tableDataImpl();
  // The record serves only as a test that the address and type exist; if not, the caller's
  // property is left untouched.
  if (!QeTableFormatResolver::grid(d->formatAt(row, column, -1), type)) return;
  // The caller picks the fields through propertyMask, and the others keep their values. What is
  // filled in are resolved values, so an inherited color is returned like an override, and
  // gridOverrides is needed to tell them apart.
  const std::int32_t mask = property.propertyMask;
  if (mask & QeGridOverride::kColor) property.color = gridColor(row, column, type);
  if (mask & QeGridOverride::kDoubleLineSpacing) property.doubleLineSpacing = gridDoubleLineSpacing(row, column, type);
  if (mask & QeGridOverride::kLineStyle) property.lineStyle = gridLineStyle(row, column, type);
  if (mask & QeGridOverride::kLineWeight) property.lineWeight = gridLineWeight(row, column, type);
  if (mask & QeGridOverride::kVisibility) property.visibility = gridVisibility(row, column, type);
  if (mask & QeGridOverride::kLinetype) property.linetypeId = gridLinetype(row, column, type);
}

void QeDbFormattedTableData::setGridProperty(const QeCellRange& range, int types, const QeGridProperty& property) {
  checkOpenForWrite();
  // Both ends are included: rows 0 to 2 with columns 0 to 1 give six calls. A range whose bottom
  // is above its top, or whose right is before its left, changes nothing.
  for (int r = range.topRow; r <= range.bottomRow; ++r)
    for (int c = range.leftColumn; c <= range.rightColumn; ++c) setGridProperty(r, c, types, property);
}

void QeDbFormattedTableData::setGridProperty(int row, int column, int types, const QeGridProperty& property) {
  checkOpenForWrite();
  const std::int32_t mask = property.propertyMask;
  eachGrid(tableDataImpl(), row, column, types, [&](QeGridFormat& g) {
    if (mask & QeGridOverride::kLineStyle) g.lineStyle = property.lineStyle;
    if (mask & QeGridOverride::kLineWeight) g.lineWeight = property.lineWeight;
    if (mask & QeGridOverride::kLinetype) g.linetypeId = property.linetypeId;
    if (mask & QeGridOverride::kColor) g.color = property.color;
    if (mask & QeGridOverride::kVisibility) g.visibility = property.visibility;
    if (mask & QeGridOverride::kDoubleLineSpacing) g.doubleLineSpacing = property.doubleLineSpacing;
    // The mask is added to the overrides already there, so fields set by earlier calls stay
    // overridden.
    g.overrides |= mask;
  });
}

// ---------------------------------------------------------------------------
// Override words

int QeDbFormattedTableData::gridOverrides(int row, int column, int type) const {
  checkOpenForRead();
  // Gives the word stored on this record alone. A result of 0 may mean that nothing is overridden
  // or that the record or type does not exist.
  const QeGridFormat* g = QeTableFormatResolver::grid(tableDataImpl()->formatAt(row, column, -1), type);
  return g ? g->overrides : 0;
}

int QeDbFormattedTableData::cellOverrides(int row, int column, int k) const {
  checkOpenForRead();
  const QeCellStyle* r = tableDataImpl()->formatAt(row, column, k);
  return r ? r->tableOverrides : 0;
}

void QeDbFormattedTableData::setGridOverrides(int row, int column, int types, int flags) {
  checkOpenForWrite();
  // Flags are only added, so this cannot clear one. Through eachGrid it also marks the grid line
  // as having data, even with flags 0.
  eachGrid(tableDataImpl(), row, column, types, [&](QeGridFormat& g) { g.overrides |= flags; });
}

void QeDbFormattedTableData::setCellOverrides(int row, int column, int k, int flags) {
  checkOpenForWrite();
  // Adds to the record's own word and leaves the content word alone; a missing record is ignored.
  if (QeCellStyle* r = tableDataImpl()->formatAt(row, column, k)) r->tableOverrides |= flags;
}

void QeDbFormattedTableData::removeAllOverrides(int row, int column) {
  checkOpenForWrite();
  QeDbLinkedTableDataImpl* d = tableDataImpl();
  if (QeCellStyle* r = d->formatAt(row, column, 0)) r->tableOverrides = 0;
  // Grid lines live on record -1, the one eachGrid writes to, so they are fetched separately from
  // record 0 above. Line styles, colors and the other values stay stored; only the marks are
  // reset.
  if (QeCellStyle* r = d->formatAt(row, column, -1))
    for (QeGridFormat& g : r->grids) {
      g.overrides = 0;
      g.hasData = false;
    }
}

// ---------------------------------------------------------------------------
// Table content: cell style names

QeString QeDbTableContent::cellStyle(int row, int column) const {
  checkOpenForRead();
  const QeDbLinkedTableDataImpl* d = tableDataImpl();
  const QeTableFormatResolver resolver(d, row, column);
  const QeDbTableStyle* style = resolver.style();
  // Without a table style the stored id cannot be turned into a name, so the answer is an empty
  // string and not an error.
  if (!style) return QeString();
  return style->cellStyleName(d->cellStyleIdAt(row, column));
}

void QeDbTableContent::setCellStyle(int row, int column, const QeString& name) {
  checkOpenForWrite();
  QeDbLinkedTableDataImpl* d = tableDataImpl();
  const QeTableFormatResolver resolver(d, row, column);
  // The resolver must outlive every use of this pointer, as it keeps the style open.
  const QeDbTableStyle* style = resolver.style();
  if (!style) throw QeError(eQeNotApplicable);
  // The table as a whole has no cell style to set here. The record test also has to come before
  // the unchecked row and column indexing below.
  if ((row == -1 && column == -1) || !d->formatAt(row, column, -1)) throw QeError(eQeInvalidInput);
  int id = style->cellStyleId(name);
  if (column == -1) {
    // A row whose name yields id 0 falls back to the id of "_DATA", whereas columns and cells
    // store the 0 as it is.
    if (id == 0) id = style->cellStyleId(QeString(u"_DATA"));
    d->rows[static_cast<std::size_t>(row)].cellStyleId = id;
  } else if (row == -1) {
    d->columns[static_cast<std::size_t>(column)].cellStyleId = id;
  } else {
    d->cellAt(row, column)->cellStyleId = id;
  }
}
