#pragma once
// What a place of the table data shows: each property comes from the first
// record that overrides it among the content, the cell, its row and the
// table format, then from the table style's cell style named by the cell
// (or its row), then from fixed defaults. The table entity and the
// formatted table data ask through this one resolver.

#include <cstdint>

#include "database/text/tables/QeDbTableContent.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

class QeTableFormatResolver {
public:
  // `held`: a style a caller keeps open for many questions (may be null).
  QeTableFormatResolver(const QeDbLinkedTableDataImpl* data, int row, int column, const QeDbTableStyle* held = nullptr)
      : m_data(data), m_held(held), m_row(row), m_column(column) {}

  const QeDbLinkedTableDataImpl* data() const { return m_data; }

  // The record at (row, column, index) of the table data; null for none.
  const QeCellStyle* formatAt(int row, int column, int index) const { return m_data->formatAt(row, column, index); }

  // The first record (content `index` of the place); eQeInvalidInput when missing.
  const QeCellStyle& first(int index = 0) const;

  // The record that defines the property: the first record by either word
  // (or the table word only), later levels by their table word; null when
  // the table style decides.
  const QeCellStyle* overriding(std::int32_t bit, bool tableWordOnly, int index = 0) const;

  // The table style's cell style for the place (the cell's, else its
  // row's; "Table" for an id the style does not hold, or null when
  // `tableStyleForEmpty` is false); null without a table style. 63 when the
  // style id names another kind of object.
  const QeCellStyle* styleRecord(bool tableStyleForEmpty = true) const;
  // The open style, or null without one.
  const QeDbTableStyle* style() const;

  template <class T, class Field>
  T resolve(std::int32_t bit, Field field, T fallback, bool tableWordOnly = false, bool tableStyleForEmpty = true,
            int index = 0) const {
    if (const QeCellStyle* r = overriding(bit, tableWordOnly, index)) return field(*r);
    if (const QeCellStyle* s = styleRecord(tableStyleForEmpty)) return field(*s);
    return fallback;
  }

  // A content's own value: its content word alone decides; then (for the
  // text height) the row; then the table style; then the fallback. A
  // content past the end answers as the cell does (`cellAnswer`).
  template <class T, class Field, class CellAnswer>
  T resolveContent(int index, std::int32_t bit, Field field, T fallback, bool askRow, bool tableStyleForEmpty,
                   CellAnswer cellAnswer) const {
    const QeLinkedTableCell* cell = m_data->cellAt(m_row, m_column);
    if (!cell || index < 0 || index >= static_cast<int>(cell->contents.size())) return cellAnswer();
    const QeCellStyle& c = cell->contents[static_cast<std::size_t>(index)].format;
    if (c.content.overrides & bit) return field(c);
    if (askRow) {
      const QeCellStyle* row = formatAt(m_row, -1, -1);
      if (row && (row->tableOverrides & bit)) return field(*row);
    }
    if (const QeCellStyle* s = styleRecord(tableStyleForEmpty)) return field(*s);
    return fallback;
  }

  // Margin type 1, 2, 4, 8, 16 or 32 (5 for another); the table format
  // comes before the row here.
  double margin(int type) const;

  // Block scale: the first record's, else the cell's own; no style level.
  double scale(int index) const;

  // Grid line type t: the record's own, the neighbour's facing line (for
  // a cell), the row's (the table format's for a column or the table),
  // the style's, the fallback. 5 for a missing record or another type.
  template <class T, class Field>
  T resolveGrid(int type, std::int32_t bit, Field field, T fallback) const {
    const QeGridFormat* g = grid(formatAt(m_row, m_column, -1), type);
    if (!g) throw QeError(eQeInvalidInput);
    if (g->overrides & bit) return field(*g);
    if (const QeGridFormat* n = neighbourGrid(type, bit)) return field(*n);
    const QeGridFormat* up = grid(m_row == -1 ? &m_data->tableFormat : formatAt(m_row, -1, -1), type);
    if (up && (up->overrides & bit)) return field(*up);
    if (const QeCellStyle* s = styleRecord())
      if (const QeGridFormat* sg = s->gridFormat(type)) return field(*sg);
    return fallback;
  }

  static const QeGridFormat* grid(const QeCellStyle* r, int type) { return r ? r->gridFormat(type) : nullptr; }

private:
  const QeGridFormat* neighbourGrid(int type, std::int32_t bit) const;

  const QeDbLinkedTableDataImpl* m_data;
  const QeDbTableStyle* m_held;
  int m_row;
  int m_column;
  mutable QeDbTableStylePtr m_style;
};
