/*
 * Finds what one place of a table shows by asking format records from the nearest outward and the
 * table style last. In formatAt, index -1 means the place's own record rather than a content's,
 * and a column of -1 means the whole row. overriding() searches the override bits, styleRecord()
 * answers when no record claims the property, and the templates of the header join the two.
 * Margins, block scale and grid lines follow search orders of their own.
 */
#include "database/text/tables/QeTableFormatResolver.h"

#include <cmath>

#include "database/core/QeDbObjectModel.h"

const QeCellStyle& QeTableFormatResolver::first(int index) const {
  const QeCellStyle* r = formatAt(m_row, m_column, index);
  if (!r) throw QeError(eQeInvalidInput);
  return *r;
}

// Contents may claim a property in either word, outer levels only in the table word. The tests for
// -1 keep a row or the table from being asked twice, since first() has already looked at it.
const QeCellStyle* QeTableFormatResolver::overriding(std::int32_t bit, bool tableWordOnly, int index) const {
  const QeCellStyle& r = first(index);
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

const QeDbTableStyle* QeTableFormatResolver::style() const {
  if (m_data->tableStyleId.isNull()) return nullptr;
  // The caller's open style is used only if it is the one the table names; otherwise the style is
  // opened once and kept in m_style for later questions.
  if (m_held && m_held->objectId() == m_data->tableStyleId) return m_held;
  if (!m_style) {
    QeDbObjectPtr opened = m_data->tableStyleId.openObjectOrThrow(QeDb::kForRead);
    m_style = QeDbTableStyle::cast(opened.get());
    if (!m_style) throw QeError(eQeNotThatKindOfClass);
  }
  return m_style.get();
}

const QeCellStyle* QeTableFormatResolver::styleRecord(bool tableStyleForEmpty) const {
  const QeDbTableStyle* s = style();
  if (!s) return nullptr;
  const int id = m_data->cellStyleIdAt(m_row, m_column);
  const QeDbTableStyleImpl* impl = s->styleImpl();
  // Id 0 means no cell style is named and is handled like an id the style does not hold.
  const int index = id ? impl->cellStyleIndexById(id) : -1;
  if (index >= 0) return &impl->cellStyles[static_cast<std::size_t>(index)];
  return tableStyleForEmpty ? &impl->tableCellStyle : nullptr;
}

double QeTableFormatResolver::margin(int type) const {
  const int slot = QeCellStyle::marginSlot(type);
  const std::int32_t bit = QeCellStyle::marginBit(type);
  if (slot < 0 || !bit) throw QeError(eQeInvalidInput);
  const QeCellStyle* own = formatAt(m_row, m_column, -1);
  if (!own) throw QeError(eQeInvalidInput);
  if (own->tableOverrides & bit) return own->margins[slot];
  // The table itself has no outer level and goes straight to the style. A column asks the table
  // format but no row.
  if (m_row != -1 || m_column != -1) {
    if (m_data->tableFormat.tableOverrides & bit) return m_data->tableFormat.margins[slot];
    if (m_row != -1) {
      const QeCellStyle* up = formatAt(m_row, -1, -1);
      if (up && (up->tableOverrides & bit)) return up->margins[slot];
    }
  }
  const QeCellStyle* s = styleRecord();
  return s ? s->margins[slot] : 0.06;
}

double QeTableFormatResolver::scale(int index) const {
  // A zero scale is no scale: it would make the block vanish.
  const auto usable = [](double v) { return std::fabs(v) > 1e-10; };
  const QeCellStyle& r = first(index);
  if (((r.tableOverrides | r.content.overrides) & QeCellOverride::kBlockScale) && usable(r.content.blockScale))
    return r.content.blockScale;
  if (m_row >= 0 && m_column >= 0) {
    const QeCellStyle* own = formatAt(m_row, m_column, -1);
    if (own && (own->tableOverrides & QeCellOverride::kBlockScale) && usable(own->content.blockScale))
      return own->content.blockScale;
  }
  return 1.0;
}

const QeGridFormat* QeTableFormatResolver::neighbourGrid(int type, std::int32_t bit) const {
  if (m_row < 0 || m_column < 0) return nullptr;
  int row = m_row, column = m_column, facing = 0;
  switch (type) {
    case 1: row = m_row - 1; facing = 4; break;
    case 4: row = m_row + 1; facing = 1; break;
    case 8: column = m_column - 1; facing = 32; break;
    case 32: column = m_column + 1; facing = 8; break;
    default: return nullptr;
  }
  // Negative positions must stop here, because -1 would make formatAt address a row or table
  // record instead of a cell.
  if (row < 0 || column < 0 || !m_data->cellAt(row, column)) return nullptr;
  const QeGridFormat* n = grid(formatAt(row, column, -1), facing);
  return n && (n->overrides & bit) ? n : nullptr;
}
