// A report-style list: rows of text columns, whole-row selection, and
// optionally a check box in every row.
#pragma once

#include <QTreeWidget>

#include <functional>
#include <vector>

namespace platform::ui {

class CListView : public QTreeWidget {
 public:
  explicit CListView(QWidget* parent = nullptr);

  void InsertColumn(int column, const QString& title, int width, Qt::Alignment align = Qt::AlignLeft);
  void SetMultiSelect(bool multi);
  void SetCheckBoxes(bool on) { m_checkBoxes = on; }

  // Inserts at `row` (clamped to the end); returns the row.
  int InsertItem(int row, const QString& text);
  void SetItemText(int row, int column, const QString& text);
  QString GetItemText(int row, int column) const;
  int GetItemCount() const { return topLevelItemCount(); }
  void DeleteItem(int row);
  void DeleteAllItems() { clear(); }

  bool GetCheck(int row) const;
  void SetCheck(int row, bool checked);

  // Selected rows, top first.
  std::vector<int> SelectedRows() const;
  void SelectRow(int row, bool selected = true);

  std::function<void(int row)> onDoubleClick;

 private:
  bool m_checkBoxes = false;
  std::vector<Qt::Alignment> m_alignments;
};

}  // namespace platform::ui
