// What a cell shows: each property comes from the first record that
// overrides it among the cell's content, the cell, its row and the table
// format, then from the table style's cell style named by the cell (or its
// row), then from fixed defaults.

#include <cmath>

#include "database/core/QeDbObjectModel.h"
#include "database/text/tables/QeDbTable.h"
#include "database/text/tables/QeDbTableStyle.h"
#include "kernel/QeError.h"

namespace {

// A place that does not exist answers "Invalid input" for every property,
// the background colour included.
class Resolver {
public:
  Resolver(const QeDbTableImpl* table, int row, int column)
      : m_table(table), m_data(table->contentImpl()), m_row(row), m_column(column) {}

  // The record at the place: the table format, a row's, a column's, a
  // content's (index >= 0 and present) or the cell's own; null for none.
  const QeCellStyle* formatAt(int row, int column, int index) const {
    if (row < -1 || column < -1) return nullptr;
    if (row == -1 && column == -1) return &m_data->tableFormat;
    if (column == -1) return row < m_data->numRows() ? &m_data->rows[static_cast<std::size_t>(row)].format : nullptr;
    if (row == -1)
      return column < static_cast<int>(m_data->columns.size()) ? &m_data->columns[static_cast<std::size_t>(column)].format
                                                               : nullptr;
    const QeLinkedTableCell* cell = m_data->cellAt(row, column);
    if (!cell) return nullptr;
    if (index >= 0 && index < static_cast<int>(cell->contents.size()))
      return &cell->contents[static_cast<std::size_t>(index)].format;
    return &cell->format;
  }

  const QeCellStyle& first(int index = 0) const {
    const QeCellStyle* r = formatAt(m_row, m_column, index);
    if (!r) throw QeError(eQeInvalidInput);
    return *r;
  }

  // Algorithm of the resolved getters: the first record in either word,
  // later ones by their table word; null when the table style decides.
  const QeCellStyle* overriding(std::int32_t bit, bool tableWordOnly) const {
    const QeCellStyle& r = first();
    const std::int32_t words = tableWordOnly ? r.tableOverrides : r.tableOverrides | r.content.overrides;
    if (words & bit) return &r;
    if (m_row >= 0 && m_column >= 0) {
      const QeCellStyle* own = formatAt(m_row, m_column, -1);
      if (own && (own->tableOverrides & bit)) return own;
    }
    if (m_column != -1) {
      const QeCellStyle* up = formatAt(m_row, -1, -1);
      if (up && (up->tableOverrides & bit)) return up;
    }
    if (m_row != -1 && (m_data->tableFormat.tableOverrides & bit)) return &m_data->tableFormat;
    return nullptr;
  }

  // The table style's cell style for the place (the cell's, else its
  // row's; "Table" for an id the style does not hold); null without a
  // table style.
  const QeCellStyle* styleRecord(bool tableStyleForEmpty = true) const {
    if (m_data->tableStyleId.isNull()) return nullptr;
    // A conversion holds the style open for all its questions.
    if (m_table->heldStyle && m_table->heldStyle->objectId() == m_data->tableStyleId) {
      m_style = m_table->heldStyle;
    } else if (!m_style) {
      QeDbObjectPtr opened = m_data->tableStyleId.openObjectOrThrow(QeDb::kForRead);
      m_style = QeDbTableStyle::cast(opened.get());
      if (!m_style) throw QeError(eQeNotThatKindOfClass);
    }
    const QeDbTableStylePtr& style = m_style;
    int id = 0;
    if (m_row >= 0 && m_column >= 0) {
      const QeLinkedTableCell* cell = m_data->cellAt(m_row, m_column);
      id = cell ? cell->cellStyleId : 0;
    }
    if (id == 0 && m_row >= 0 && m_row < m_data->numRows()) id = m_data->rows[static_cast<std::size_t>(m_row)].cellStyleId;
    if (id == 0 && m_row == -1 && m_column >= 0 && m_column < static_cast<int>(m_data->columns.size()))
      id = m_data->columns[static_cast<std::size_t>(m_column)].cellStyleId;
    const QeDbTableStyleImpl* s = style->styleImpl();
    const int index = id ? s->cellStyleIndexById(id) : -1;
    if (index >= 0) return &s->cellStyles[static_cast<std::size_t>(index)];
    return tableStyleForEmpty ? &s->tableCellStyle : nullptr;
  }

  template <class T, class Field>
  T resolve(std::int32_t bit, Field field, T fallback, bool tableWordOnly = false,
            bool tableStyleForEmpty = true) const {
    if (const QeCellStyle* r = overriding(bit, tableWordOnly)) return field(*r);
    if (const QeCellStyle* s = styleRecord(tableStyleForEmpty)) return field(*s);
    return fallback;
  }

  double margin(int type) const {
    int slot = -1;
    std::int32_t bit = 0;
    switch (type) {
      case 1: slot = 0; bit = QeCellOverride::kMarginTop; break;
      case 2: slot = 1; bit = QeCellOverride::kMarginLeft; break;
      case 4: slot = 2; bit = QeCellOverride::kMarginBottom; break;
      case 8: slot = 3; bit = QeCellOverride::kMarginRight; break;
      case 16: slot = 4; bit = QeCellOverride::kMarginHorzSpacing; break;
      case 32: slot = 5; bit = QeCellOverride::kMarginVertSpacing; break;
      default: throw QeError(eQeInvalidInput);
    }
    const QeCellStyle* own = formatAt(m_row, m_column, -1);
    if (!own) throw QeError(eQeInvalidInput);
    if (own->tableOverrides & bit) return own->margins[slot];
    if (m_row != -1 || m_column != -1) {
      // The table format comes before the row here.
      if (m_data->tableFormat.tableOverrides & bit) return m_data->tableFormat.margins[slot];
      if (m_row != -1) {
        const QeCellStyle* up = formatAt(m_row, -1, -1);
        if (up && (up->tableOverrides & bit)) return up->margins[slot];
      }
    }
    const QeCellStyle* s = styleRecord();
    return s ? s->margins[slot] : 0.06;
  }

  // Grid line type t of a record; null for a type that is not one of the
  // six.
  static const QeGridFormat* grid(const QeCellStyle* r, int type) { return r ? r->gridFormat(type) : nullptr; }

  template <class T, class Field>
  T resolveGrid(int type, std::int32_t bit, Field field, T fallback) const {
    const QeGridFormat* g = grid(formatAt(m_row, m_column, -1), type);
    if (!g) throw QeError(eQeInvalidInput);
    if (g->overrides & bit) return field(*g);
    if (m_row >= 0 && m_column >= 0) {
      // The neighbour's facing line.
      int row = m_row, column = m_column, facing = 0;
      switch (type) {
        case 1: row = m_row - 1; facing = 4; break;
        case 4: row = m_row + 1; facing = 1; break;
        case 8: column = m_column - 1; facing = 32; break;
        case 32: column = m_column + 1; facing = 8; break;
        default: break;
      }
      if (facing && row >= 0 && column >= 0 && m_data->cellAt(row, column)) {
        const QeGridFormat* n = grid(formatAt(row, column, -1), facing);
        if (n && (n->overrides & bit)) return field(*n);
      }
    }
    const QeGridFormat* up = grid(m_row == -1 ? &m_data->tableFormat : formatAt(m_row, -1, -1), type);
    if (up && (up->overrides & bit)) return field(*up);
    if (const QeCellStyle* s = styleRecord())
      if (const QeGridFormat* sg = s->gridFormat(type)) return field(*sg);
    return fallback;
  }

private:
  const QeDbTableImpl* m_table;
  QeDbTableContentImpl* m_data;
  int m_row;
  int m_column;
  mutable QeDbTableStylePtr m_style;
};

}  // namespace

int QeDbTable::alignment(int row, int column) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolve<int>(QeCellOverride::kAlignment, [](const QeCellStyle& s) { return s.content.alignment; }, 1);
}

double QeDbTable::textHeight(int row, int column) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolve<double>(QeCellOverride::kTextHeight, [](const QeCellStyle& s) { return s.content.textHeight; }, 0.18);
}

QeCmColor QeDbTable::contentColor(int row, int column) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolve<QeCmColor>(QeCellOverride::kContentColor, [](const QeCellStyle& s) { return s.content.contentColor; },
                          QeCmColor(QeCm::kByBlock));
}

QeDbObjectId QeDbTable::textStyle(int row, int column) const {
  checkOpenForRead();
  const Resolver r(tableImpl(), row, column);
  if (!r.formatAt(row, column, 0)) return QeDbObjectId();
  return r.resolve<QeDbObjectId>(
      QeCellOverride::kTextStyle, [](const QeCellStyle& s) { return s.content.textStyleId; }, QeDbObjectId(), false,
      false);
}

QeCmColor QeDbTable::backgroundColor(int row, int column) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolve<QeCmColor>(QeCellOverride::kBackgroundColor, [](const QeCellStyle& s) { return s.backgroundColor; },
                          QeCmColor(QeCm::kNone), true);
}

double QeDbTable::margin(int row, int column, int marginType) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column).margin(marginType);
}

QeCmColor QeDbTable::gridColor(int row, int column, int lineType) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolveGrid<QeCmColor>(lineType, QeGridOverride::kColor, [](const QeGridFormat& g) { return g.color; },
                              QeCmColor(QeCm::kByBlock));
}

int QeDbTable::gridLineWeight(int row, int column, int lineType) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolveGrid<int>(lineType, QeGridOverride::kLineWeight, [](const QeGridFormat& g) { return g.lineWeight; }, -2);
}

int QeDbTable::gridVisibility(int row, int column, int lineType) const {
  checkOpenForRead();
  return Resolver(tableImpl(), row, column)
      .resolveGrid<int>(lineType, QeGridOverride::kVisibility, [](const QeGridFormat& g) { return g.visibility; }, 0);
}
