/*
 * Presents a flat, row-numbered list on top of a tree widget, with each row a top-level item.
 * InsertColumn records the alignment that InsertItem later gives to the cells, so columns belong
 * before rows. The row methods look the item up by number, and a row that does not exist is
 * ignored or read as empty or unchecked.
 */
#include "platform/ui/ListView.h"

#include "platform/ui/DialogUnits.h"

#include <QHeaderView>

#include <algorithm>

namespace platform::ui {

CListView::CListView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setColumnCount(0);
  header()->setStretchLastSection(false);
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
    if (onDoubleClick) onDoubleClick(indexOfTopLevelItem(item));
  });
}

void CListView::InsertColumn(int column, const QString& title, int width, Qt::Alignment align) {
  int count = columnCount();
  column = std::clamp(column, 0, count);
  // The header labels are rebuilt because raising the column count only adds a column at the end.
  // Cells of existing rows are not moved along.
  QStringList labels;
  for (int i = 0; i < count; ++i) labels << headerItem()->text(i);
  labels.insert(column, title);
  setColumnCount(count + 1);
  setHeaderLabels(labels);
  m_alignments.insert(m_alignments.begin() + column, align);
  for (int i = 0; i <= count; ++i) headerItem()->setTextAlignment(i, m_alignments[static_cast<size_t>(i)]);
  // Widths are given in pixels of a font six pixels wide on average; a
  // wider font gets wider columns, so that the texts still fit.
  setColumnWidth(column, std::max(width, DluX(this, width * 2) / 3));
}

void CListView::SetMultiSelect(bool multi) {
  setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int CListView::InsertItem(int row, const QString& text) {
  row = std::clamp(row, 0, GetItemCount());
  auto* item = new QTreeWidgetItem();
  for (int c = 0; c < columnCount() && c < static_cast<int>(m_alignments.size()); ++c)
    item->setTextAlignment(c, m_alignments[static_cast<size_t>(c)]);
  item->setText(0, text);
  // Only rows inserted while the setting is on get a check box here; SetCheckBoxes does not touch
  // existing rows.
  if (m_checkBoxes) {
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
  }
  insertTopLevelItem(row, item);
  return row;
}

void CListView::SetItemText(int row, int column, const QString& text) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setText(column, text);
}

QString CListView::GetItemText(int row, int column) const {
  QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->text(column) : QString();
}

// Taking the item out passes its ownership to the caller. For a missing row the result is null,
// and deleting null does nothing.
void CListView::DeleteItem(int row) { delete takeTopLevelItem(row); }

bool CListView::GetCheck(int row) const {
  QTreeWidgetItem* item = topLevelItem(row);
  return item && item->checkState(0) == Qt::Checked;
}

void CListView::SetCheck(int row, bool checked) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

std::vector<int> CListView::SelectedRows() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* item : selectedItems()) rows.push_back(indexOfTopLevelItem(item));
  // selectedItems() promises no row order, so the numbers are sorted.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void CListView::SelectRow(int row, bool selected) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setSelected(selected);
}

}  // namespace platform::ui
